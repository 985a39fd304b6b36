#include "platform/http/RedirectGuard.h"

#include "core/Secrets.h"
#include "core/text/Strings.h"

#include <algorithm>

namespace {

/// Scheme, host and port, the port spelt out even where it is the scheme's own. Empty for what is no URL.
std::wstring originOf(const wchar_t* url)
{
    URL_COMPONENTS parts{.dwStructSize = sizeof(URL_COMPONENTS), .dwSchemeLength = 1, .dwHostNameLength = 1};
    if (!url || !WinHttpCrackUrl(url, 0, 0, &parts))
        return {};
    return concat(toLowerAscii(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength)), L"://",
                  toLowerAscii(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength)), L":",
                  std::to_wstring(parts.nPort));
}

/// A target without a scheme or a host of its own stays on the server.
bool isRelative(const wchar_t* target)
{
    const std::wstring_view text = target ? target : L"//";
    return !text.starts_with(L"//") && text.find(L"://") == std::wstring_view::npos;
}

} // namespace

bool isSecretHeader(std::wstring_view name)
{
    return isSecretSetting(name) || equalsNoCase(name, L"Authorization") || equalsNoCase(name, L"Cookie");
}

void RedirectGuard::watch(const std::wstring& address, const std::vector<std::wstring>& headerNames)
{
    removals_.clear();
    for (const std::wstring& name : headerNames) {
        if (isSecretHeader(name))
            removals_.push_back(concat(name, L":"));
    }
    origin_ = removals_.empty() ? std::wstring() : originOf(address.c_str());
}

void RedirectGuard::onRedirect(HINTERNET request, const wchar_t* target) noexcept
{
    if (removals_.empty() || isRelative(target))
        return;
    try {
        if (!origin_.empty() && originOf(target) == origin_)
            return;
    } catch (const std::bad_alloc&) {
        // What cannot be compared is taken for another origin.
    }
    for (const std::wstring& removal : removals_)
        WinHttpAddRequestHeaders(request, removal.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_REPLACE);
    removals_.clear();
    hasLeftOrigin_ = true;
}

std::wstring RedirectGuard::headersToSend(std::wstring_view block) const
{
    if (!hasLeftOrigin_)
        return std::wstring(block);
    std::wstring kept;
    for (const std::wstring& line : splitString(block, L"\r\n")) {
        const std::size_t colon = line.find(L':');
        if (!line.empty() && (colon == line.npos || !isSecretHeader(line.substr(0, colon))))
            kept.append(line).append(L"\r\n");
    }
    return kept;
}

std::vector<std::wstring> headerNamesOf(std::wstring_view block)
{
    std::vector<std::wstring> names;
    for (const std::wstring& line : splitString(block, L"\r\n")) {
        if (const std::size_t colon = line.find(L':'); colon != line.npos)
            names.push_back(line.substr(0, colon));
    }
    return names;
}
