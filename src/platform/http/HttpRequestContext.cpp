#include "platform/http/HttpRequestContext.h"

#include "core/DocumentLimits.h"
#include "core/sync/Clock.h"

namespace {

constexpr DWORD kNotifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                 WINHTTP_CALLBACK_FLAG_CLOSE_CONNECTION | WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING |
                                 WINHTTP_CALLBACK_FLAG_REDIRECT;

constexpr DWORD kFirstErrorStatus = 400;
constexpr DWORD kLastErrorStatus = 599;
constexpr DWORD kFirstWinHttpError = 12001;
constexpr DWORD kLastWinHttpError = 12187;
constexpr auto kClosingPatience = 500ms;

bool hasHeader(HINTERNET request, DWORD header)
{
    DWORD size = 0;
    WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

/// A connection that closes early can look like the end of the body.
bool isCutShort(HINTERNET request, const HttpOutcome& outcome)
{
    wchar_t method[8]{};
    DWORD size = sizeof method;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_REQUEST_METHOD, WINHTTP_HEADER_NAME_BY_INDEX, method, &size,
                        WINHTTP_NO_HEADER_INDEX);
    const bool hasNoBody = std::wstring_view(method) == L"HEAD" || outcome.statusCode == HTTP_STATUS_NO_CONTENT ||
                           outcome.statusCode == HTTP_STATUS_NOT_MODIFIED;
    if (hasNoBody || hasHeader(request, WINHTTP_QUERY_TRANSFER_ENCODING))
        return false;

    DWORD promised = 0;
    size = sizeof promised;
    return WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &promised, &size, WINHTTP_NO_HEADER_INDEX) &&
           outcome.body.size() < promised;
}

} // namespace

HttpSendResult resultOfRequestError(const WINHTTP_ASYNC_RESULT& error) noexcept
{
    if (error.dwResult == 0)
        return HttpSendResult::TransportError;

    switch (error.dwError) {
    case ERROR_SUCCESS:
        return HttpSendResult::TransportError;
    case ERROR_WINHTTP_TIMEOUT:
        return HttpSendResult::TimedOut;
    case ERROR_WINHTTP_INVALID_URL:
        return HttpSendResult::InvalidUrl;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return HttpSendResult::NameNotResolved;
    case ERROR_WINHTTP_SECURE_FAILURE:
        return HttpSendResult::SecureChannelFailure;
    case ERROR_NOT_ENOUGH_MEMORY:
        return HttpSendResult::OutOfMemory;
    default:
        const bool fromWinHttp = error.dwError >= kFirstWinHttpError && error.dwError <= kLastWinHttpError;
        return fromWinHttp ? HttpSendResult::TransportError : HttpSendResult::SystemError;
    }
}

HttpRequestContext::HttpRequestContext(std::string requestBody, yova::AbstractLogger* logger,
                                       WINHTTP_STATUS_CALLBACK statusHook)
    : log_(kHttpLog.through(logger)), statusHook_(statusHook), requestBody_(std::move(requestBody))
{
}

bool HttpRequestContext::attachTo(HINTERNET request)
{
    // Set now, so that the closing notification finds the context even if the request is never sent.
    auto context = reinterpret_cast<DWORD_PTR>(this);
    attached_ =
        WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
        WinHttpSetStatusCallback(request, winHttpStatusCallback, kNotifications, 0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (attached_)
        self_ = shared_from_this();
    return attached_;
}

bool HttpRequestContext::send(HINTERNET request, bool withBody, bool proxyCredentialsSet)
{
    {
        const NamedLockGuard guard(lock_);
        running_ = true;
        proxyCredentialsSet_ = proxyCredentialsSet;
    }
    const auto size = static_cast<DWORD>(withBody ? requestBody_.size() : 0);
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, size ? requestBody_.data() : nullptr, size,
                              size, reinterpret_cast<DWORD_PTR>(this));
}

HttpOutcome HttpRequestContext::takeOutcome() noexcept
{
    const NamedLockGuard guard(lock_);
    running_ = false;
    return std::exchange(outcome_, {});
}

void HttpRequestContext::awaitClosing() const noexcept
{
    if (!attached_ || closedEvent_.waitFor(kClosingPatience))
        return;
    HMODULE library = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<const wchar_t*>(&kHttpLog), &library);
}

void HttpRequestContext::finish() noexcept
{
    running_ = false;
    completionEvent_.set();
}

void HttpRequestContext::finishWith(HttpSendResult result) noexcept
{
    outcome_.result = result;
    finish();
}

void HttpRequestContext::winHttpStatusCallback(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                                               DWORD length) noexcept
{
    if (!context)
        return;
    const auto self = reinterpret_cast<HttpRequestContext*>(context)->shared_from_this();
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        self->self_.reset();
        self->closedEvent_.set();
        return;
    }

    // The sender takes this lock before it closes the handle, which therefore stays valid meanwhile.
    const NamedLockGuard guard(self->lock_);
    if (!self->running_)
        return;
    try {
        if (self->statusHook_)
            self->statusHook_(request, context, status, information, length);
        else
            self->onNotification(request, status, information, length);
    } catch (const std::exception&) {
        self->finishWith(HttpSendResult::OutOfMemory);
    }
}

void HttpRequestContext::onNotification(HINTERNET request, DWORD status, void* information, DWORD length)
{
    log_.debug(L"Inside winHttpStatusCallback...");
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        WinHttpReceiveResponse(request, nullptr);
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        log_.debug(L"WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE...");
        onHeaders(request);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        onDataAvailable(request, *static_cast<const DWORD*>(information));
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        onRead(request, length);
        break;
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
        redirects_.onRedirect(request, static_cast<const wchar_t*>(information));
        break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        log_.info(L"windows secure failure: %ld", *static_cast<const DWORD*>(information));
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        log_.debug(L"WINHTTP_CALLBACK_STATUS_REQUEST_ERROR...");
        const auto& error = *static_cast<const WINHTTP_ASYNC_RESULT*>(information);
        outcome_.requestError = error.dwError;
        finishWith(resultOfRequestError(error));
        break;
    }
    default:
        break;
    }
}

void HttpRequestContext::onHeaders(HINTERNET request)
{
    const std::optional<DWORD> status = queryStatusCode(request);
    if (!status)
        return finishWith(HttpSendResult::TransportError);

    outcome_.statusCode = static_cast<std::int32_t>(*status);
    if (*status == HTTP_STATUS_PROXY_AUTH_REQ) {
        log_.info(L"HTTP Request Status code:407. The proxy requires authentication.");
        return finishWith(proxyCredentialsSet_ ? HttpSendResult::ProxyCredentialsRefused
                                               : HttpSendResult::ProxyAuthenticationRequired);
    }

    log_.info(L"HTTP Request Status code %d.", *status);
    if (*status >= kFirstErrorStatus && *status <= kLastErrorStatus)
        outcome_.result = HttpSendResult{*status};
    WinHttpQueryDataAvailable(request, nullptr);
}

void HttpRequestContext::onDataAvailable(HINTERNET request, DWORD size)
{
    if (size == 0)
        return onRead(request, 0);
    if (readBuffer_.size() < size)
        readBuffer_.resize(size);
    WinHttpReadData(request, readBuffer_.data(), size, nullptr);
}

void HttpRequestContext::onRead(HINTERNET request, DWORD size)
{
    if (outcome_.body.size() + size > kLargestDocument) {
        log_.error(L"The answer holds more than %llu bytes, more than a document may", kLargestDocument);
        return finishWith(HttpSendResult::LocalFailure);
    }
    if (size > 0) {
        outcome_.body.append(readBuffer_, 0, size);
        WinHttpQueryDataAvailable(request, nullptr);
        return;
    }

    outcome_.complete = !isCutShort(request, outcome_);
    if (!outcome_.complete && outcome_.result == HttpSendResult::Success)
        outcome_.result = HttpSendResult::TransportError;
    finish();
}
