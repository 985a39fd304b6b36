#pragma once

#include "core/log/AbstractLogger.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PrivateFolder;

enum class ReparsePointState { None = 0, Itself = 1, Parent = 2 };

/// Major, minor, build and revision.
using FileVersion = std::array<std::uint32_t, 4>;

/// Files, folders and their paths. Stateless: any thread may call. A failure leaves its system error for the caller.
namespace FileUtils {

/// With backslashes only, and none at the end.
std::wstring NormalizePath(std::wstring_view path);

/// Empty for a root and for an empty path.
std::optional<std::wstring> GetParentDirectory(std::wstring_view path);

/// What follows the last separator of either kind.
std::wstring GetFileName(std::wstring_view path);

/// Joins as the shell does: "." and ".." are resolved, and the result must be shorter than MAX_PATH.
/// With an empty argument nothing changes. On any other failure `base` is left empty, so that a caller who ignores the
/// answer cannot act on the parent.
bool AppendPath(std::wstring& base, const std::wstring& more);

/// Joins with one backslash, at any length, and resolves nothing.
std::wstring JoinPath(std::wstring_view base, std::wstring_view more);

/// True for a name that cannot leave the folder it is joined to: not empty, "." or "..", and without a separator, a
/// colon or a control character.
bool IsPlainName(std::wstring_view name);

/// What follows the base, or nothing when the path does not lie below it. Letter case and separators are ignored, but
/// names are compared whole.
std::wstring GetRelativePath(std::wstring_view base, std::wstring_view path);

/// One spelling for comparisons, which must still ignore letter case: absolute, with long names, without "." and "..",
/// without a device prefix and without a trailing backslash. Links are not followed. It is the standard form of
/// StandardPath.h where the path has one; a relative path is taken from the current folder.
std::wstring CanonicalPath(std::wstring_view path);

/// The target of a shortcut, or else the path with every link followed.
std::optional<std::wstring> ResolveFinalPath(const std::wstring& path);

bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);

/// True also for an empty path.
bool IsVolumeRoot(std::wstring_view path);

ReparsePointState GetReparsePointState(const std::wstring& path, bool checkParents);

/// A root, a well-known folder, or a path with the system attribute. A path that is not there counts as special too.
bool IsZervaSpecialPath(const std::wstring& path);

/// The same test for many paths: the well-known folders are looked up once.
class SpecialPaths {
public:
    SpecialPaths();

    /// `attributes` is what GetFileAttributesW answers for the path.
    bool contains(const std::wstring& path, std::uint32_t attributes) const;

private:
    std::vector<std::pair<std::wstring, const wchar_t*>> folders_; ///< Each with its name for the log.
};

/// A root, a system folder or the user's profile: what DeleteDirectoryAtPath refuses.
bool IsProtectedFolder(const std::wstring& path);

/// Creates missing parents too. True when the folder is there afterwards.
bool CreateDirectoryAtPath(const std::wstring& path);

struct DeleteOptions {
    bool recursive = false;
    bool clearReadOnly = false;
    bool logSuccess = true;
};

/// True only when the folder itself was removed. Of a link to a folder only the link goes. What stays is appended to
/// `failures`, innermost first.
bool DeleteDirectoryAtPath(const std::wstring& folder, std::vector<std::wstring>& failures, DeleteOptions options);
bool DeleteDirectory(const std::wstring& folder, DeleteOptions options);

/// Removes, read-only files and all, a folder that holds only what the library put there for a while, such as an
/// unpacked package, however deep its tree. Its deep folders are first moved up to lie right below it, so that no path
/// grows with the depth of the tree: on Wine every step costs as much as its path is deep, and none reaches beyond a
/// few thousand characters. So what a failure leaves may have lost its shape. True when the folder is gone.
bool DeleteScratchFolder(const std::wstring& folder);

/// The full paths of the files whose names end in the extension, given with or without its point. Letter case matters.
std::vector<std::wstring> GetFilesInDirectory(const std::wstring& folder, std::wstring_view extension, bool recursive);

/// True when no file is there afterwards.
bool DeleteFileAtPath(const std::wstring& path, bool clearReadOnly);

/// Replaces an existing target. When access is denied, it is granted to the administrators and the move tried again.
bool RenamePath(const std::wstring& from, const std::wstring& to, yova::AbstractLogger* logger = nullptr);

/// Replaces the target, creates its folder, and leaves it with normal attributes. A file copied onto itself stays,
/// and so does the target of a source that cannot be read.
bool CopyFileFromSourceToDestination(const std::wstring& source, const std::wstring& target, bool grantAndRetry = true);
bool CopyFileToFolder(const std::wstring& file, const std::wstring& folder);

/// One silent copy by the shell: the source becomes the target path, whose parent must exist. Files are replaced and
/// folders merged. This and the two below fail on a thread that lives in COM's multi-threaded apartment.
bool CopyPrimitiveEx(const std::wstring& source, const std::wstring& target);

/// After a failure, these grant the administrators access to the source and try again.
bool utilCopySrcFileToDstFileEx(const std::wstring& source, const std::wstring& target, bool grantAndRetry);
bool utilCopySrcFolderToDstFolderEx(const std::wstring& source, const std::wstring& target);

/// Writes UTF-8 without a byte-order mark, and flushes it to the disk.
bool CreateFileWithContentAtPath(const std::wstring& path, std::wstring_view text);

/// Decodes UTF-8, or what a byte-order mark names, and turns CR LF into LF.
std::optional<std::wstring> ReadFileContent(const std::wstring& path);

/// Decodes as ReadFileContent does, and keeps the line ends as they are.
std::optional<std::wstring> ReadFileText(const std::wstring& path);

/// The first `maxBytes` bytes, or all with 0. An empty file is a failure, and so is one that somebody else has open.
std::optional<std::string> ReadFileToBuffer(const std::wstring& path, std::uint32_t maxBytes = 0);

/// False only when the file has no version resource. A damaged one leaves `version` as it was.
bool GetFileVersion(const std::wstring& path, FileVersion& version);
std::optional<std::wstring> GetFileVersionString(const std::wstring& path);

/// Adds a full-access entry that files and sub-folders inherit.
bool GrantAdministratorsFullAccess(const std::wstring& path);

/// Gives the target the source's access list, and stops it inheriting from its parent. The owner stays.
bool CopySecurityDescriptor(const std::wstring& source, const std::wstring& target);

/// The same onto a folder of the library's own, through the handle by which it was checked, never by its name; its
/// owner and group go too, where this process may give them.
bool CopySecurityDescriptor(const std::wstring& source, const PrivateFolder& target);

} // namespace FileUtils
