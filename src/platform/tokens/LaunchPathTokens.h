#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Expands the folder names of a launch path or address, innermost first. They are not quite those of PathTokens.h,
/// and an unknown one stays. With `x86`, the maker's two folders are those under the 32-bit program files.
/// Empty when the result would be.
std::optional<std::wstring> expandPathTokens(std::wstring_view text, bool x86 = false);
