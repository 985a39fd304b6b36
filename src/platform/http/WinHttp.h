#pragma once

#include "core/Handles.h"

#include <optional>
#include <string>

#include <winhttp.h>

// What every user of WinHTTP needs. Nothing here logs, and a failure leaves its system error for the caller.

/// A session, a connection or a request.
using UniqueInternet = UniqueResource<HINTERNET, WinHttpCloseHandle>;

/// The Internet settings of the user as whom the calling thread runs.
struct UserProxySettings {
    bool autoDetect = false;
    std::wstring scriptUrl;
    std::wstring proxy;
    std::wstring bypass;
};

std::optional<UserProxySettings> readUserProxySettings();

/// The way to one URL. An empty `proxy` means that none is needed.
struct ProxyAnswer {
    DWORD accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::wstring proxy;
    std::wstring bypass;
};

/// Both log on with the user's credentials when the script's server asks. The first finds the script by DHCP and DNS.
std::optional<ProxyAnswer> detectProxy(HINTERNET session, const std::wstring& url);
std::optional<ProxyAnswer> askProxyScript(HINTERNET session, const std::wstring& url, const std::wstring& scriptUrl);

/// What a 401 or a 407 asks for.
struct AuthChallenge {
    DWORD scheme = 0; ///< The strongest that was offered, or 0 when WinHTTP speaks none of them.
    DWORD target = 0; ///< WINHTTP_AUTH_TARGET_SERVER or WINHTTP_AUTH_TARGET_PROXY.
};

std::optional<AuthChallenge> queryAuthChallenge(HINTERNET request);

/// Of the answer's headers.
std::optional<DWORD> queryStatusCode(HINTERNET request);

bool setNumberOption(HINTERNET handle, DWORD option, DWORD value);
