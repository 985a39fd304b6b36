#pragma once

#include "platform/fs/PrivateFolders.h"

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

/// "zervaTemp" at the root of the path's drive, made when it is missing, and hidden. Any user may make a folder or a
/// link at a drive's root, so an existing one is taken only when it is a private folder as PrivateFolders.h says:
/// what another could have opened, filled or linked before would stay theirs whatever its list said afterwards.
std::optional<PrivateFolder> openDriveTempFolder(const std::wstring& path);

/// Removes "zervaTemp" from the root of the path's drive, if it is empty.
void removeDriveTempFolder(const std::wstring& path);

/// The path of a new private work folder in the user's temporary folder, which is no longer held.
std::optional<std::wstring> makeTempWorkFolder(const WorkFolderNaming& naming = {});
