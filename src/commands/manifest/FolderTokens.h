#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a manifest's path says about its place. The first two take it before its tokens are expanded.

bool namesPerUserFolder(std::wstring_view path);
bool namesSharedDataFolder(std::wstring_view path);

/// True for a path on a drive or a share. Any other is an unresolved token or a name within an archive, and would mean
/// a place below the client's current folder.
bool isAbsolutePath(std::wstring_view path) noexcept;

/// The standard form of an absolute path, the one that the guards compare. A path that has none (another device, a
/// stream, a share of this machine that stands for no drive) is refused with a warning.
std::optional<std::wstring> standardPath(const std::wstring& path);
