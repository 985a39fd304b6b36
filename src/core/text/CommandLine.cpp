#include "core/text/CommandLine.h"

std::wstring quoteArgument(std::wstring_view text)
{
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t unit : text) {
        if (unit == L'"')
            result.append(backslashes + 1, L'\\');
        backslashes = unit == L'\\' ? backslashes + 1 : 0;
        result += unit;
    }
    return result.append(backslashes, L'\\') + L'"';
}

std::wstring commandLineArgument(std::wstring_view text)
{
    return text.empty() || text.find_first_of(L" \t\"") != text.npos ? quoteArgument(text) : std::wstring(text);
}
