#pragma once

#include <optional>
#include <string>

class PackageInfo;

/// Makes a new, empty work folder of the library's own on the drive of the package's product, so that files can be
/// moved into place rather than copied, and gives it the permissions of the install folder. It falls back to the
/// user's temporary folder. Empty when no folder could be made. The caller deletes it. Any thread may call.
std::optional<std::wstring> makeExtractDirectory(const PackageInfo& package);

/// The same, and throws JV::CException with Status::ExtractionFailed when no folder could be made.
std::wstring getExtractDirectory(const PackageInfo& package);

/// Deletes a folder of the library's own with all that is in it, if it is there.
void deleteWorkFolder(const std::wstring& folder);
