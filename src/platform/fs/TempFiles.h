#pragma once

#include <optional>
#include <string>

/// The user's temporary folder, without a trailing backslash.
std::optional<std::wstring> getTempFolder();

/// A path in an existing folder where nothing is yet. No two calls in this process give the same.
std::optional<std::wstring> makeUniqueTempName(const std::wstring& folder);

/// Under the file's own name, replacing an earlier copy. Both answer the new path.
std::optional<std::wstring> copyFileToTemp(const std::wstring& file);

/// Under a unique name. Folders are refused.
std::optional<std::wstring> moveFileToTemp(const std::wstring& file);

/// Removes "zervaTemp" from the root of the path's drive, if it is empty.
void removeDriveTempFolder(const std::wstring& path);

namespace FelkoHelperUtils {

/// A path where nothing is yet, in the given folder or else in the user's temporary folder.
std::wstring getTempFilePath(const std::wstring& folder = {});

} // namespace FelkoHelperUtils
