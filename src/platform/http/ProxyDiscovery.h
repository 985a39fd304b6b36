#pragma once

#include "platform/http/WinHttp.h"

#include <chrono>
#include <optional>
#include <string>

/// How long a look-up of the user's proxy may keep its caller.
struct DiscoveryBounds {
    /// For each connect, send and receive of the script's fetch.
    std::chrono::milliseconds stepTimeout;

    /// For the whole look-up, which WinHTTP may not bound by the steps alone.
    std::chrono::milliseconds limit;

    /// Ends the wait at once when signalled. May be null.
    HANDLE stop = nullptr;
};

/// The proxy for `url` as the calling thread's user would find it: by automatic detection when `scriptUrl` is empty,
/// else by that script. It runs on a thread of its own, which is left behind when the bounds end the wait; the system
/// error is then ERROR_WINHTTP_OPERATION_CANCELLED for a stop and ERROR_WINHTTP_TIMEOUT for the limit.
std::optional<ProxyAnswer> discoverProxy(const std::wstring& url, const std::wstring& scriptUrl,
                                         const DiscoveryBounds& bounds);
