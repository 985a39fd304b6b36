#pragma once

#include "core/log/LogChannel.h"
#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/RedirectGuard.h"
#include "platform/http/WinHttp.h"

#include <memory>
#include <string>

inline constexpr LogChannel kHttpLog{L"YovaUtils", L"HTTPConnector"};

struct HttpOutcome {
    static constexpr std::int32_t kNoStatus = -1;

    HttpSendResult result = HttpSendResult::Success;
    std::int32_t statusCode = kNoStatus;
    std::string body;
    bool complete = false; ///< The body was read to its end.

    /// What WinHTTP reported when it ended the request; a status hook may set it too. ERROR_WINHTTP_RESEND_REQUEST
    /// has the request sent again.
    DWORD requestError = ERROR_SUCCESS;

    /// Only a status hook sets these.
    bool hookFailed = false;
    DWORD hookError = ERROR_SUCCESS;
};

/// Drives one asynchronous request from notification to notification, on WinHTTP's threads.
///
/// WinHTTP may use the request's body and the read buffer long after the sender has stopped waiting. So the context
/// holds both, and stays alive until the request handle's closing notification, which is the last one.
class HttpRequestContext : public std::enable_shared_from_this<HttpRequestContext> {
public:
    HttpRequestContext(std::string requestBody, yova::AbstractLogger* logger, WINHTTP_STATUS_CALLBACK statusHook);

    // For the sending thread. A failure leaves its system error for the caller.

    bool attachTo(HINTERNET request);

    /// Before the first send, with the server's address and the names of the request's headers.
    void guardHeaders(const std::wstring& address, const std::vector<std::wstring>& names)
    {
        redirects_.watch(address, names);
    }

    /// May be called again once the last outcome has been taken.
    bool send(HINTERNET request, bool withBody, bool proxyCredentialsSet);

    const Event& completionEvent() const noexcept { return completionEvent_; }

    /// From now on no notification uses the handle, the logger or the hook.
    HttpOutcome takeOutcome() noexcept;

    /// Call it after closing the request. Should a notification still be owed, this library stays loaded for it.
    void awaitClosing() const noexcept;

    // For a status hook, during a notification.

    HttpOutcome& outcome() noexcept { return outcome_; }

    /// The hook must not use the handle afterwards.
    void finish() noexcept;

private:
    static void CALLBACK winHttpStatusCallback(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                                               DWORD length) noexcept;

    void onNotification(HINTERNET request, DWORD status, void* information, DWORD length);
    void onHeaders(HINTERNET request);
    void onDataAvailable(HINTERNET request, DWORD size);
    void onRead(HINTERNET request, DWORD size);
    void finishWith(HttpSendResult result) noexcept;

    const LogChannel log_;
    const WINHTTP_STATUS_CALLBACK statusHook_;
    std::string requestBody_;
    Event completionEvent_;
    Event closedEvent_{Event::Reset::Manual};
    bool attached_ = false;

    /// WinHTTP's share in the context.
    std::shared_ptr<HttpRequestContext> self_;

    NamedLock lock_{L"WOLP.YOVAUTILS.HTTPCONNECTOR.LOCK.ID"};
    bool running_ = false;
    bool proxyCredentialsSet_ = false;
    std::string readBuffer_;
    HttpOutcome outcome_;
    RedirectGuard redirects_;
};

/// The result that stands for an error of WinHTTP.
HttpSendResult resultOfRequestError(const WINHTTP_ASYNC_RESULT& error) noexcept;
