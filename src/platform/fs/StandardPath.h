#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one spelling of a path that a guard may compare, whatever spelling a package or a client chose.

namespace FileUtils {

/// "C:\a\b" for a path on a drive of this machine and "\\server\share\a" for one on another machine: with
/// backslashes, without "." and ".." parts, without a trailing separator except at a drive's root ("C:\"), letter case
/// kept. Every spelling that Windows takes for a drive path reaches the drive form: the "\\?\", "\\.\", "//./" and
/// "\??\" prefixes, "\\?\UNC\", an administrative share of this machine ("\\localhost\C$", "\\127.0.0.1\C$",
/// "\\<this machine>\C$") and a volume name ("\\?\Volume{...}\"). Empty for what cannot be brought to that form: a
/// relative path, another device, a share of this machine that is not a drive's, a volume without a mount point, and a
/// name with a stream. Links are not followed and nothing is opened.
std::optional<std::wstring> StandardPath(std::wstring_view path);

/// The standard form of the path as the file system resolves it: the deepest part of it that exists is opened and
/// named by its handle, so that every link along the way is followed, and the rest is appended as it stands. Empty
/// when the path has no standard form, or when what exists of it cannot be named.
std::optional<std::wstring> FinalStandardPath(std::wstring_view path);

} // namespace FileUtils
