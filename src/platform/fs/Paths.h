#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Paths as texts, at any length. Nothing here logs or touches a file.

/// Drops one trailing separator of either kind, unless that is the whole path.
[[nodiscard]] std::wstring removeTrailingSlash(std::wstring_view path);

[[nodiscard]] std::wstring toBackslashes(std::wstring_view path);

/// Joins with one backslash and resolves nothing. An empty base stands for the current folder.
[[nodiscard]] std::wstring appendPath(std::wstring_view base, std::wstring_view tail);

/// Absolute, and without a trailing separator unless it is a root. "." and ".." stay.
[[nodiscard]] std::wstring getFullPath(std::wstring_view path);

/// Without the last component and without a trailing separator, so the parent of "C:\a" is "C:".
/// A path without a backslash is its own parent.
[[nodiscard]] std::wstring getParentPath(std::wstring_view path);

/// The parent as the system must be given it: "C:\" for "C:", which would mean that drive's current folder.
[[nodiscard]] std::wstring getContainingFolder(std::wstring_view path);

/// Compares the texts, ignoring letter case.
bool pathsDiffer(std::wstring_view a, std::wstring_view b);

/// With or without its trailing backslash. False for an empty path.
bool isRootPath(std::wstring_view path);

/// "C:\" or "\\server\share\". Empty for a relative path.
std::optional<std::wstring> findRootPath(std::wstring_view path);

/// The root of a path that must have one.
class RootPath {
public:
    /// Throws std::runtime_error when the path has no root.
    explicit RootPath(std::wstring_view path);

    const std::wstring& getRoot() const noexcept { return root_; }

private:
    std::wstring root_;
};

enum class PathErrorType : std::uint32_t { None = 0, InvalidCharacter = 1, TooLong = 2, NoDrive = 3 };

/// A network path is judged by its characters alone.
PathErrorType getPathErrorType(std::wstring_view path);

/// The file of this library, not of the process.
std::wstring getModuleFilePath();

/// Where this library and its side libraries and helper programs are.
std::wstring getModuleFolder();
