#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Joins any mix of wide texts and views.
template <typename... Texts>
std::wstring concat(const Texts&... texts)
{
    std::wstring result;
    ((result += texts), ...);
    return result;
}

/// Keeps empty pieces, but an empty text has no piece at all.
std::vector<std::wstring> splitString(std::wstring_view text, std::wstring_view delimiter);

/// Splits again and again at the first of the delimiters, in their order, that the rest of the text holds.
/// A piece to the left of a split is final even if it holds a later delimiter: "C:\a/b\c" gives "C:", "a/b" and "c".
std::vector<std::wstring> splitStringByAny(std::wstring_view text, const std::vector<std::wstring_view>& delimiters);

std::wstring joinStrings(const std::vector<std::wstring>& pieces, std::wstring_view separator);

std::wstring replaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to);

std::wstring_view trim(std::wstring_view text, std::wstring_view characters = L" \t\r\n") noexcept;

inline bool contains(std::wstring_view text, std::wstring_view part) noexcept
{
    return text.find(part) != std::wstring_view::npos;
}

/// These change only A to Z, whatever locale the client has chosen.
std::wstring toLowerAscii(std::wstring_view text);
std::wstring toUpperAscii(std::wstring_view text);

/// These ignore case as Windows does in the names of files and registry keys.
bool equalsNoCase(std::wstring_view a, std::wstring_view b) noexcept;
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) noexcept;
bool endsWithNoCase(std::wstring_view text, std::wstring_view suffix) noexcept;

struct LessNoCase {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

/// Compares as versions do.
using VersionParts = std::array<std::uint32_t, 5>;

/// A piece that is not a number reads as 0. Where the text has no piece, `defaults` shows through.
VersionParts parseVersionParts(std::wstring_view text, VersionParts defaults = {});

inline std::wstring intToWString(std::int32_t number)
{
    return std::to_wstring(number);
}

/// Empty when the conversion fails. Both stop at a terminator within the text.
std::string toUTF8String(std::wstring_view text);
std::wstring fromUTF8String(std::string_view text);
