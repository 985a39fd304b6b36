#pragma once

#include <optional>
#include <string>
#include <string_view>

// The tokens with which manifests and stored paths name well-known folders: "[ProgramFiles]", "[ZervaCommon]" and so
// on. Nothing here logs, and any thread may call.

/// Whose folders a token stands for. The two differ only in a 32-bit process on 64-bit Windows.
enum class FolderView {
    Native, ///< Those that this process sees.
    Bits64, ///< Those that a 64-bit process sees.
};

/// For a product's "Platform" or a package's "ProcessorFamily".
constexpr FolderView folderViewFor(std::wstring_view platform) noexcept
{
    return platform.find(L"64") == std::wstring_view::npos ? FolderView::Native : FolderView::Bits64;
}

/// Replaces the first occurrence of each token. Empty for an empty path, and when a token's folder cannot be found.
std::optional<std::wstring> resolvePathTokens(std::wstring_view path, FolderView view);

/// The path with backslashes, and with the first known folder that it begins with replaced by its token.
std::wstring tokenizePath(std::wstring_view path);
