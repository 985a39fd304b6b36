#pragma once

#include "commands/JVCommand.h"
#include "core/JVProperty.h"
#include "core/log/LogChannel.h"

#include <optional>

class PackageInfo;

// What every generation of a package's commands has in common. Any thread may call.

/// The product's properties, with the folders as the package's processor family sees them.
JVProperty makeCommandProperties(const PackageInfo& package);

/// The same for a stored manifest, which has no assets and whose faulty elements are passed over.
JVProperty makeStoredCommandProperties(const PackageInfo& package);

enum class StoredManifestKind { Uninstall, Repair };

/// Nothing when the manifest is missing or was altered. That, and a generation that ends early, is a warning to `log`.
std::optional<CommandList> loadStoredCommands(const PackageInfo& package, StoredManifestKind kind,
                                              const JVProperty& properties, const LogChannel& log);
