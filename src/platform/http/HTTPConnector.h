#pragma once

#include "core/log/AbstractLogger.h"
#include "core/sync/NamedLock.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/ProxyDiscovery.h"
#include "platform/http/WinHttp.h"

#include <optional>
#include <string>
#include <string_view>

/// Sends single HTTP requests, by way of the signed-in user's proxy, and keeps each whole answer in memory.
/// It serves one send at a time; only cancel() may be called from another thread.
class HTTPConnector {
public:
    /// Without a logger object the messages go to the client's log function.
    explicit HTTPConnector(yova::AbstractLogger* logger = nullptr) noexcept : logger_(logger) {}

    /// Offered only when a proxy or a server asks. An empty user name sets nothing.
    void setProxyCredentials(const std::wstring& userName, const std::wstring& password);
    void setServerCredentials(const std::wstring& userName, const std::wstring& password);

    /// The hook takes the place of the built-in handling of WinHTTP's notifications. Its context value points to the
    /// send's HttpRequestContext, through which it reports the outcome.
    void setStatusHook(WINHTTP_STATUS_CALLBACK hook) noexcept { statusHook_ = hook; }

    /// Blocks until the answer is read, the time is up or the send is cancelled. The answer's headers are added to
    /// `responseHeaders`; its body, that of an error status too, replaces `responseBody`, inflated and decoded.
    /// With `proxyAuthScheme` 0 the request is repeated once, with the scheme that a proxy asks for.
    HttpSendResult HttpSend(const HttpRequest& request, HttpHeaders& responseHeaders, std::wstring& responseBody,
                            DWORD proxyAuthScheme = 0);

    /// Ends the send that is under way. False when there is none.
    bool cancel() noexcept;

    /// Of the last send: whether one of its own steps failed, with which system error, and the answer's status or -1.
    bool failed() const noexcept { return failed_; }
    DWORD lastError() const noexcept { return lastError_; }
    std::int32_t statusCode() const noexcept { return statusCode_; }

    /// The proxy that the signed-in user's Internet settings name for the URL: by automatic detection, else by their
    /// script, else as they spell it out. Ends any impersonation of the calling thread. A look-up that the bounds end
    /// counts as a failed one.
    static std::optional<std::wstring> GetIEProxyInfo(const std::wstring& url, yova::AbstractLogger* logger = nullptr,
                                                      const DiscoveryBounds& bounds = kDiscoveryBounds);

    /// Values stay untrimmed, and of equal names the first is kept.
    static bool createWinHttpResponseHeader(HttpHeaders& headers, std::wstring_view rawHeaders,
                                            yova::AbstractLogger* logger = nullptr);

    static std::wstring_view getAuthSchemeName(DWORD scheme) noexcept;

private:
    class Exchange;

    static constexpr DiscoveryBounds kDiscoveryBounds{.stepTimeout = std::chrono::seconds(60),
                                                      .limit = std::chrono::minutes(3)};

    struct Credentials {
        std::wstring userName;
        std::wstring password;
    };

    bool createCancelEvent();
    HttpSendResult send(const HttpRequest& request, HttpHeaders& responseHeaders, std::wstring& responseBody,
                        DWORD proxyAuthScheme);
    HttpSendResult collectAnswer(const Exchange& exchange, const HttpRequest& request, HttpHeaders& responseHeaders,
                                 std::wstring& responseBody);
    HttpSendResult recordFailure() noexcept;

    static void setRequestHeaders(HINTERNET handle, const HttpRequest& request);
    static void addRequestHeader(HINTERNET handle, std::wstring_view name, std::wstring_view value);

    void logRequest(const HttpRequest& request) const;
    void logRawHeaders(std::wstring_view rawHeaders) const;
    void logResponse(const HttpRequest& request, const HttpHeaders& headers) const;

    yova::AbstractLogger* logger_;
    Credentials proxyCredentials_;
    Credentials serverCredentials_;
    WINHTTP_STATUS_CALLBACK statusHook_ = nullptr;

    bool failed_ = false;
    DWORD lastError_ = 0;
    std::int32_t statusCode_ = 0;

    NamedLock cancelLock_{L"HTTPConnector cancel"};
    UniqueHandle cancelEvent_; ///< Exists only during a send.
};
