#include "platform/http/WinHttp.h"

namespace {

/// Takes over a text that WinHTTP allocated.
class GlobalText {
public:
    explicit GlobalText(wchar_t* text) noexcept : text_(text) {}
    std::wstring str() const { return text_ ? text_.get() : L""; }

private:
    UniqueResource<wchar_t*, GlobalFree> text_;
};

std::optional<ProxyAnswer> askForProxy(HINTERNET session, const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS options)
{
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info))
        return std::nullopt;
    const GlobalText proxy(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    return ProxyAnswer{info.dwAccessType, proxy.str(), bypass.str()};
}

} // namespace

std::optional<UserProxySettings> readUserProxySettings()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return std::nullopt;
    const GlobalText scriptUrl(config.lpszAutoConfigUrl);
    const GlobalText proxy(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    return UserProxySettings{config.fAutoDetect != FALSE, scriptUrl.str(), proxy.str(), bypass.str()};
}

std::optional<ProxyAnswer> detectProxy(HINTERNET session, const std::wstring& url)
{
    return askForProxy(session, url,
                       {.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT,
                        .dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A});
}

std::optional<ProxyAnswer> askProxyScript(HINTERNET session, const std::wstring& url, const std::wstring& scriptUrl)
{
    return askForProxy(session, url, {.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL, .lpszAutoConfigUrl = scriptUrl.c_str()});
}

std::optional<AuthChallenge> queryAuthChallenge(HINTERNET request)
{
    DWORD offered = 0;
    DWORD first = 0;
    AuthChallenge challenge;
    if (!WinHttpQueryAuthSchemes(request, &offered, &first, &challenge.target))
        return std::nullopt;

    for (const DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_PASSPORT,
                               WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_BASIC}) {
        if (offered & scheme) {
            challenge.scheme = scheme;
            break;
        }
    }
    return challenge;
}

std::optional<DWORD> queryStatusCode(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    return status;
}

bool setNumberOption(HINTERNET handle, DWORD option, DWORD value)
{
    return WinHttpSetOption(handle, option, &value, sizeof value);
}
