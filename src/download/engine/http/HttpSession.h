#pragma once

#include "core/sync/Event.h"
#include "download/engine/DLEErrorInfo.h"
#include "download/engine/DownloadSettings.h"
#include "platform/http/WinHttp.h"

#include <atomic>
#include <chrono>
#include <optional>

/// The asynchronous WinHTTP session of one download, which all its requests share.
class HttpSession {
public:
    /// For a connection, for sending, and for each wait for the server.
    static constexpr std::chrono::milliseconds kTimeout{60'000};

    /// Goes through the proxy that the signed-in user's settings name for the file. No request may be open.
    /// Gives the reason when it fails; an earlier session then stays. A `stop` ends the look-up of the proxy at once,
    /// and the session then goes without.
    [[nodiscard]] std::optional<DLEErrorInfo> open(const DownloadSettings& settings, const Event& stop);

    /// Null until it is open.
    HINTERNET handle() const noexcept { return handle_.get(); }

    /// Impersonates the signed-in user. Null when there is none, or the process may not. It is kept because finding it
    /// takes a list of all processes, which would cost more than a request does.
    HANDLE userToken() const noexcept { return userToken_.get(); }

    /// 0 until a proxy has asked for credentials; from then on every request carries them.
    DWORD proxyAuthScheme() const noexcept { return proxyAuthScheme_; }
    void setProxyAuthScheme(DWORD scheme) noexcept { proxyAuthScheme_ = scheme; }

private:
    UniqueInternet handle_;
    UniqueHandle userToken_;
    std::atomic<DWORD> proxyAuthScheme_ = 0;
};
