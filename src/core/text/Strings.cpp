/*
 * Splits, joins, trims and compares strings, mostly through a few shared helpers. The wide and the
 * UTF-8 split run the same template, and replacing text is a split followed by a join, so a change
 * to how empty pieces are treated reaches replacements and version parsing too. The
 * case-insensitive tests and the ordering rest on one ordinal comparison, which keeps them
 * consistent.
 */
#include "core/text/Strings.h"

#include "core/Win32.h"
#include "core/text/StringUtils.h"

#include <algorithm>

namespace {

// Takes pieces off the front until the delimiter is no longer found, then adds what is left, even
// if that is empty: "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
template <typename Char>
std::vector<std::basic_string<Char>> split(std::basic_string_view<Char> text, std::basic_string_view<Char> delimiter)
{
    std::vector<std::basic_string<Char>> pieces;
    if (text.empty())
        return pieces;
    // An empty delimiter would be found at 0 each time and never shorten the text, so it is ruled
    // out first and the whole text becomes one piece.
    for (std::size_t end; !delimiter.empty() && (end = text.find(delimiter)) != text.npos;) {
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end + delimiter.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

std::wstring shiftLetters(std::wstring_view text, wchar_t from, wchar_t to)
{
    std::wstring result(text);
    for (wchar_t& unit : result) {
        if (unit >= from && unit <= from + (L'z' - L'a'))
            unit = static_cast<wchar_t>(unit - from + to);
    }
    return result;
}

int compareNoCase(std::wstring_view a, std::wstring_view b) noexcept
{
    // The system refuses the null pointer of an empty view.
    return CompareStringOrdinal(a.empty() ? L"" : a.data(), static_cast<int>(a.size()), b.empty() ? L"" : b.data(),
                                static_cast<int>(b.size()), TRUE);
}

} // namespace

std::vector<std::wstring> splitString(std::wstring_view text, std::wstring_view delimiter)
{
    return split(text, delimiter);
}

std::vector<std::string> StringUtils::SplitUTF8(std::string_view text, std::string_view delimiter)
{
    return split(text, delimiter);
}

std::vector<std::wstring> splitStringByAny(std::wstring_view text, const std::vector<std::wstring_view>& delimiters)
{
    std::vector<std::wstring> pieces;
    do {
        std::wstring_view piece = text;
        std::wstring_view rest;
        for (const std::wstring_view delimiter : delimiters) {
            const std::size_t end = text.find(delimiter);
            if (delimiter.empty() || end == text.npos)
                continue;
            piece = text.substr(0, end);
            rest = text.substr(end + delimiter.size());
            // A delimiter that ends the text leaves nothing to go on with, so later ones get a
            // chance: with "\" before "/", "a/b\" is cut at "/" into "a" and "b\", and the next
            // round gives "b".
            if (!rest.empty())
                break;
        }
        pieces.emplace_back(piece);
        text = rest;
    } while (!text.empty());
    return pieces;
}

std::wstring joinStrings(const std::vector<std::wstring>& pieces, std::wstring_view separator)
{
    std::wstring text;
    for (const std::wstring& piece : pieces) {
        if (&piece != pieces.data())
            text += separator;
        text += piece;
    }
    return text;
}

std::wstring replaceAll(std::wstring_view text, std::wstring_view from, std::wstring_view to)
{
    return joinStrings(splitString(text, from), to);
}

std::wstring_view trim(std::wstring_view text, std::wstring_view characters) noexcept
{
    // Text made up wholly of `characters` is emptied here; the last search then gives npos, and
    // adding 1 wraps to 0, so the result is empty.
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::wstring toLowerAscii(std::wstring_view text)
{
    return shiftLetters(text, L'A', L'a');
}

std::wstring toUpperAscii(std::wstring_view text)
{
    return shiftLetters(text, L'a', L'A');
}

bool equalsNoCase(std::wstring_view a, std::wstring_view b) noexcept
{
    return a.size() == b.size() && compareNoCase(a, b) == CSTR_EQUAL;
}

bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) noexcept
{
    return equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::wstring_view text, std::wstring_view suffix) noexcept
{
    // The size test must come first, or the subtraction would wrap around for a short text.
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool LessNoCase::operator()(std::wstring_view a, std::wstring_view b) const noexcept
{
    return compareNoCase(a, b) == CSTR_LESS_THAN;
}

VersionParts parseVersionParts(std::wstring_view text, VersionParts defaults)
{
    const std::vector<std::wstring> pieces = splitString(text, L".");
    VersionParts parts = defaults;
    // "10.2" sets the first two parts, the other three keep their defaults, and a sixth piece
    // would be ignored.
    for (std::size_t i = 0; i < std::min(pieces.size(), parts.size()); ++i)
        parts[i] = static_cast<std::uint32_t>(StringUtils::DecimalToNumber(pieces[i]));
    return parts;
}

std::string toUTF8String(std::wstring_view text)
{
    return StringUtils::NativeToUTF8(text).value_or("");
}

std::wstring fromUTF8String(std::string_view text)
{
    return StringUtils::UTF8ToNative(text).value_or(L"");
}
