#pragma once

#include "catalogue/metadata/PackageInfo.h"
#include "catalogue/product/PackageCommands.h"
#include "core/log/LogChannel.h"

#include <string>
#include <vector>

// The manifests that an install leaves behind, from which the package is later removed or repaired.

/// Creates the folder. Empty when there is none to be had.
std::wstring storedManifestPath(const PackageInfo& package, StoredManifestKind kind);

/// Writes the elements, leaving out any that is not XML, and records the file and its digests in the package. An
/// uninstall manifest also gets a deletion for each of the package's installed paths. Throws Status::XmlError.
void writeStoredManifest(PackageInfo& package, StoredManifestKind kind, const std::vector<std::wstring>& elements);

/// Answers where the manifest is afterwards: after a failure, still at `from`.
std::wstring moveUninstallManifest(const std::wstring& from, const std::wstring& to, const LogChannel& log);
