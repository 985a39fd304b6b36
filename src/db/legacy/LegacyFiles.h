#pragma once

#include "core/Handles.h"
#include "db/legacy/LegacyDbStatus.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Is told a percentage, and answers true to cancel. It must not throw.
using LegacyProgressCallback = std::function<bool(double percent)>;

/// Empty when the path would be too long for the older installer.
std::optional<std::wstring> composeLegacyPath(std::wstring_view folder, std::wstring_view name);

/// Where a database that both installers share is, or would be. Empty when there is no such place.
std::optional<std::wstring> sharedDatabasePath(std::wstring_view fileName);

/// True only when it is known where the file would be, and no file is there.
bool isSharedDatabaseMissing(std::wstring_view fileName);

bool isExistingFile(const std::wstring& path);

LegacyDbStatus createFolderChain(const std::wstring& folder);

/// The copy is writable even when the source, on its medium, is not, and replaces the target only once it is whole: a
/// copy cut short is never taken for a database. False also when it was cancelled; the target is then as it was.
bool copyDatabaseFile(const std::wstring& source, const std::wstring& target, const LegacyProgressCallback& progress);

/// Full access for the administrators and reading for everyone, both inherited. Null on a failure.
UniqueLocal<ACL*> makeLegacyDatabaseAcl();

/// Replaces the folder's access list, inherited entries included, by that one. A failure is passed over.
void setLegacyDatabaseAcl(std::wstring folder);
