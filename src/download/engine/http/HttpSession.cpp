#include "download/engine/http/HttpSession.h"

#include "download/engine/EngineLog.h"
#include "download/engine/http/HttpErrors.h"
#include "platform/http/ProxyDiscovery.h"
#include "platform/process/ProcessIdentity.h"

namespace {

constexpr int kNoLimit = 0;
constexpr auto kTimeoutMilliseconds = static_cast<int>(HttpSession::kTimeout.count());

/// A script's fetch may take each of its three steps in full.
constexpr std::chrono::milliseconds kDiscoveryLimit{3 * kTimeoutMilliseconds};

wchar_t* textOrNull(std::wstring& text)
{
    return text.empty() ? nullptr : text.data();
}

DLEErrorInfo failure(const wchar_t* message)
{
    return {DLEErrorCode::ServerFailure, GetLastError(), message};
}

ProxyAnswer machineDefault()
{
    return {.accessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY};
}

UniqueInternet openSession(const DownloadSettings& settings, ProxyAnswer route)
{
    const bool named = route.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    UniqueInternet session(WinHttpOpen(settings.userAgent.c_str(), route.accessType,
                                       named ? textOrNull(route.proxy) : nullptr,
                                       named ? textOrNull(route.bypass) : nullptr, WINHTTP_FLAG_ASYNC));
    if (!session)
        engineLog().error(L"failed to open the winhttp session - %d", GetLastError());
    return session;
}

void logIgnoredProxySetting(const wchar_t* source)
{
    engineLog().error(L"Failed to get the user proxy settings%s. Error is %d. Ignoring the proxy setting in this case.",
                      source, mapSystemError(GetLastError()).code);
}

/// Empty when the user's settings name a way that leads nowhere.
std::optional<ProxyAnswer> resolveProxy(const DownloadSettings& settings, const Event& stop)
{
    const DiscoveryBounds bounds{std::chrono::milliseconds(kTimeoutMilliseconds), kDiscoveryLimit, stop.handle()};
    const auto user = readUserProxySettings();
    if (!user) {
        logIgnoredProxySetting(L"");
        return std::nullopt;
    }
    if (settings.bypassAutoProxy)
        engineLog().trace(L"Client Setting : Auto Detect Proxy Setting BY PASSED");

    const bool detect = user->autoDetect && !settings.bypassAutoProxy;
    if (detect) {
        if (auto answer = discoverProxy(settings.serverFullPath, L"", bounds))
            return answer;
        logIgnoredProxySetting(L" (WPAD)");
    }
    if (!user->scriptUrl.empty()) {
        if (auto answer = discoverProxy(settings.serverFullPath, user->scriptUrl, bounds))
            return answer;
        logIgnoredProxySetting(L" (PAC)");
    }
    if (!user->proxy.empty()) {
        engineLog().trace(L"Using manually set proxy on the machine - %s", user->proxy);
        return ProxyAnswer{WINHTTP_ACCESS_TYPE_NAMED_PROXY, user->proxy, user->bypass};
    }
    if (detect || !user->scriptUrl.empty())
        return std::nullopt;
    return machineDefault();
}

/// A proxy is given to a new session, which every implementation of WinHTTP honours; the option for it is not.
UniqueInternet openSessionAsUser(const DownloadSettings& settings, const Event& stop, UniqueHandle& userToken)
{
    const ProcessUtils::ExplorerContext asUser;
    if (asUser.isImpersonating())
        OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, userToken.put());

    const auto route = resolveProxy(settings, stop);
    if (!route)
        engineLog().error(L"failed to resolve the proxy setting on the machine");
    return openSession(settings, route.value_or(machineDefault()));
}

} // namespace

std::optional<DLEErrorInfo> HttpSession::open(const DownloadSettings& settings, const Event& stop)
{
    UniqueHandle userToken;
    UniqueInternet session = openSessionAsUser(settings, stop, userToken);
    if (!session)
        return failure(L"Failed to open http session");

    if (!WinHttpSetTimeouts(session.get(), kNoLimit, kTimeoutMilliseconds, kTimeoutMilliseconds,
                            kTimeoutMilliseconds) ||
        !setNumberOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, kTimeoutMilliseconds)) {
        engineLog().error(L"failed to set the timeout for http session. Err - %d", GetLastError());
        return failure(L"Failed to set timeout http session");
    }
    if (!setNumberOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS)) {
        engineLog().error(L"failed to set the redirection policy for http session. Err - %d", GetLastError());
        return failure(L"Failed to set redirection policy");
    }
    handle_ = std::move(session);
    userToken_ = std::move(userToken);
    return std::nullopt;
}
