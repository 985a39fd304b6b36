#pragma once

#include "core/Handles.h"
#include "platform/fs/FileAccess.h"

#include <functional>
#include <optional>
#include <string>

// The folders that the library makes to work in. It runs elevated, and works where every user of the machine may make
// folders and links, so such a folder is made new, with an access list of its own from the moment it exists, and is
// checked through a handle that does not follow links before anything goes into it. A name that is taken is never
// used, whoever took it. Any thread may call; a failure leaves its system error for the caller.
//
// A drive that keeps no access lists (a memory card, a USB drive) can hold no private folder: every folder there lets
// every user do anything. Callers look for a drive that keeps them first. Where there is none, the most that such a
// drive allows is an unlisted work folder: made new under a name that nobody can guess, never a link, and held.

/// A folder of the library's own, held open through the handle by which it was made or checked. While it is held,
/// nobody can rename or delete it, and it cannot be replaced by a link.
class PrivateFolder {
public:
    PrivateFolder(std::wstring path, UniqueFile handle) noexcept : path_(std::move(path)), handle_(std::move(handle)) {}

    const std::wstring& path() const noexcept { return path_; }

    /// Gives the folder the owner, group and access list of the source, read by name, through the handle; the folder
    /// inherits nothing from its parent afterwards. Where this process may not name the source's owner, the folder
    /// keeps its own and still takes the rest.
    AccessListCopy takeSecurityOf(const std::wstring& source) const;

    bool hide() const;

private:
    friend bool removeEmptyPrivateFolder(const std::wstring& path);

    std::wstring path_;
    UniqueFile handle_;
};

/// Whether the drive on which this existing folder lies, links followed, keeps access lists. True also when the drive
/// cannot be asked: then a private folder is tried, and fails where it cannot be had.
bool keepsAccessLists(const std::wstring& folder);

/// Makes the folder at exactly this path: full control for the system and the administrators alone, owned by the
/// administrators, and inheriting nothing. A process that may not make the administrators the owner owns it itself,
/// and then has full control too. Anything at the path, a link included, fails it with ERROR_ALREADY_EXISTS. A folder
/// that it made and then cannot accept, as on a drive that keeps no access lists, is removed again.
std::optional<PrivateFolder> createPrivateFolder(const std::wstring& path);

/// Opens an existing folder itself, never what a link at the path leads to, and answers it only when it is a folder,
/// owned by the administrators, the system or this process's account, and none but those may add to it, delete or
/// rename it or anything in it, or change its access list. Otherwise it fails with ERROR_ACCESS_DENIED, or with the
/// error of the open.
std::optional<PrivateFolder> openPrivateFolder(const std::wstring& path);

/// Removes the folder when it is empty and openPrivateFolder accepts it, through the handle by which it was checked:
/// nothing that somebody else put at the path, a link included, goes.
bool removeEmptyPrivateFolder(const std::wstring& path);

struct WorkFolderNaming {
    /// Told each name before its folder is made, so that a record of it can be kept first.
    std::function<void(const std::wstring&)> beforeMaking;
    /// Told each such name whose folder was not made, somebody else's when the name was taken, so that its record can
    /// go again: nothing may take it for ours later.
    std::function<void(const std::wstring&)> notMade;
    /// The name of each attempt, counted from 0. By default "ETR", four hexadecimal digits and ".tmp" as the system's
    /// temporary names are, and after some attempts a GUID, which nobody can guess.
    std::function<std::wstring(int attempt)> nameOf;
};

/// A new private folder within an existing one. While a name is taken another is tried.
std::optional<PrivateFolder> makeWorkFolder(const std::wstring& parent, const WorkFolderNaming& naming = {});

/// A new unlisted work folder within an existing one on a drive that keeps no access lists; on a drive that keeps them
/// it fails with ERROR_NOT_SUPPORTED, as only a private folder will do there. Its name is always a new GUID, whatever
/// the naming's `nameOf` says, so that no name that somebody else took before can be noted for it.
std::optional<PrivateFolder> makeUnlistedWorkFolder(const std::wstring& parent, const WorkFolderNaming& naming = {});

/// Makes at exactly this path the work folder that its drive allows: a private folder, or on a drive that keeps no
/// access lists an unlisted one, whose name must then be a GUID (else ERROR_INVALID_NAME).
std::optional<PrivateFolder> createWorkFolder(const std::wstring& path);

/// Opens a work folder that a run of this library may have made at this path, for reusing or deleting it: on a drive
/// that keeps access lists only what openPrivateFolder accepts, and on one that keeps none only a folder, never a link,
/// whose name is a GUID, as an unlisted work folder's is. Nobody else can have taken such a name before the run noted
/// it: they could not guess it. Otherwise it fails as openPrivateFolder does.
std::optional<PrivateFolder> openWorkFolder(const std::wstring& path);
