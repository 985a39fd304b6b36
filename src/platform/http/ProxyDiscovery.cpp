#include "platform/http/ProxyDiscovery.h"

#include "core/sync/Event.h"
#include "core/sync/Thread.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

/// All that the look-up uses, so that it may outlive its caller.
struct LookUp {
    std::wstring url;
    std::wstring scriptUrl;
    int stepTimeout = 0;
    UniqueHandle userToken;

    std::optional<ProxyAnswer> answer;
    DWORD error = ERROR_SUCCESS;

    void run()
    {
        const bool impersonating = userToken && SetThreadToken(nullptr, userToken.get());
        const UniqueInternet session(WinHttpOpen(L"WinHTTP AutoProxy", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (session && WinHttpSetTimeouts(session.get(), stepTimeout, stepTimeout, stepTimeout, stepTimeout))
            answer =
                scriptUrl.empty() ? detectProxy(session.get(), url) : askProxyScript(session.get(), url, scriptUrl);
        error = answer ? ERROR_SUCCESS : GetLastError();
        if (impersonating)
            RevertToSelf();
    }
};

UniqueHandle currentUserToken()
{
    UniqueHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, token.put()))
        token.reset();
    return token;
}

} // namespace

std::optional<ProxyAnswer> discoverProxy(const std::wstring& url, const std::wstring& scriptUrl,
                                         const DiscoveryBounds& bounds)
{
    const auto lookUp = std::make_shared<LookUp>();
    lookUp->url = url;
    lookUp->scriptUrl = scriptUrl;
    lookUp->stepTimeout = static_cast<int>(std::clamp<std::int64_t>(bounds.stepTimeout.count(), 0, INT_MAX));
    lookUp->userToken = currentUserToken();

    const UniqueHandle thread = startAbandonableThread([lookUp] { lookUp->run(); });
    if (!thread)
        return std::nullopt;

    const HANDLE waits[] = {thread.get(), bounds.stop};
    const DWORD woken = WaitForMultipleObjects(bounds.stop ? 2 : 1, waits, FALSE, toWaitTime(bounds.limit));
    if (woken == WAIT_FAILED)
        return std::nullopt;
    if (woken != WAIT_OBJECT_0) {
        SetLastError(woken == WAIT_TIMEOUT ? ERROR_WINHTTP_TIMEOUT : ERROR_WINHTTP_OPERATION_CANCELLED);
        return std::nullopt;
    }
    SetLastError(lookUp->error);
    return lookUp->answer;
}
