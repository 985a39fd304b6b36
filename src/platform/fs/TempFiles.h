#pragma once

#include "platform/fs/PrivateFolders.h"

#include <optional>
#include <string>

/// The user's temporary folder, without a trailing backslash. It may be missing.
std::optional<std::wstring> getTempFolder();

/// The same, made with its parents when a clean-up took it away, as before any work folder was private: by name, with
/// the access that its parent gives. When it cannot be made, a line of the log names it and the system error, which is
/// left for the caller.
std::optional<std::wstring> makeTempFolder();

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

/// Removes "zervaTemp" from the root of the path's drive, if it is empty and ours: what somebody else made or linked
/// there stays.
void removeDriveTempFolder(const std::wstring& path);

/// For a work folder that has just been deleted: the "zervaTemp" that held it goes too when it is left empty.
void removeDriveTempFolderAbove(const std::wstring& workFolder);

/// A new work folder in the user's temporary folder, which is made first when it is missing. Where that folder's drive
/// keeps no access lists, a private folder in "zervaTemp" of the system drive, when that drive keeps them, and else an
/// unlisted one in the temporary folder; a line of the log says so.
std::optional<PrivateFolder> makeWorkFolderInTemp(const WorkFolderNaming& naming = {});

/// The same, by its path: the folder is no longer held.
std::optional<std::wstring> makeTempWorkFolder(const WorkFolderNaming& naming = {});
