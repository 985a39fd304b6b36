#include "download/engine/http/AsyncRequest.h"

#include "core/sync/Clock.h"
#include "core/sync/Thread.h"
#include "platform/http/RedirectGuard.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

/// An idle request closes at once. This only bounds the surprise.
constexpr auto kPatienceForClosing = 500ms;

/// How soon a wait with a limit sees that the library's clock has passed it.
constexpr auto kLimitCheck = 100ms;

} // namespace

/// All that WinHTTP may touch until it reports the handle closed.
struct AsyncRequest::Context {
    void complete(Outcome result) noexcept
    {
        outcome = result;
        completed = true;
        if (awaited)
            changed.set();
    }

    std::wstring headers;
    std::vector<char> buffer;
    RedirectGuard redirects;

    Outcome outcome;
    std::atomic<bool> completed = false;

    /// Most calls complete before they return, and then need no event.
    std::atomic<bool> awaited = false;
    Event changed;
    Event closed{Event::Reset::Manual};
};

std::unique_ptr<AsyncRequest> AsyncRequest::adopt(UniqueInternet handle, const Event& cancel,
                                                  std::optional<std::chrono::milliseconds> patience)
{
    if (!handle)
        return nullptr;
    auto request = std::make_unique<AsyncRequest>(std::move(handle), cancel, patience);
    return request->watched_ ? std::move(request) : nullptr;
}

AsyncRequest::AsyncRequest(UniqueInternet handle, const Event& cancel,
                           std::optional<std::chrono::milliseconds> patience)
    : context_(std::make_unique<Context>()), handle_(std::move(handle)), cancel_(cancel), patience_(patience)
{
    auto context = reinterpret_cast<DWORD_PTR>(context_.get());
    watched_ = WinHttpSetOption(handle_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
               WinHttpSetStatusCallback(handle_.get(), onStatus,
                                        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                            WINHTTP_CALLBACK_FLAG_REDIRECT,
                                        0) != WINHTTP_INVALID_STATUS_CALLBACK;
}

AsyncRequest::~AsyncRequest()
{
    handle_.reset();
    if (!watched_ || (!pending_ && context_->closed.waitFor(kPatienceForClosing)))
        return;

    // The last notification may come only when the server answers. The thread that waits for it also keeps this
    // library, and with it the callback, loaded. If none can be started, the context must leak.
    Context* const context = context_.release();
    (void)startAbandonableThread([context] { std::unique_ptr<Context>(context)->closed.wait(); });
}

bool AsyncRequest::hasLeftOrigin() const noexcept
{
    return context_->redirects.hasLeftOrigin();
}

DWORD AsyncRequest::send(std::wstring headers)
{
    context_->headers = context_->redirects.headersToSend(headers);
    const std::wstring& kept = context_->headers;
    // Given to the request rather than to the send, so that a redirect to another origin can take the secret ones away.
    if (!kept.empty() && !WinHttpAddRequestHeaders(handle(), kept.c_str(), static_cast<DWORD>(kept.size()),
                                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        return GetLastError();
    context_->redirects.watch(address_, headerNamesOf(kept));
    const Outcome outcome = await(
        [&] {
            return WinHttpSendRequest(handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                      reinterpret_cast<DWORD_PTR>(context_.get()));
        },
        patience_);
    return outcome.error;
}

DWORD AsyncRequest::receiveResponse()
{
    return await([&] { return WinHttpReceiveResponse(handle(), nullptr); }, patience_).error;
}

AsyncRequest::Outcome AsyncRequest::queryDataAvailable()
{
    return await([&] { return WinHttpQueryDataAvailable(handle(), nullptr); });
}

AsyncRequest::Outcome AsyncRequest::read(std::span<char> buffer)
{
    std::vector<char>& own = context_->buffer;
    own.resize(std::max(own.size(), buffer.size()));
    const Outcome outcome =
        await([&] { return WinHttpReadData(handle(), own.data(), static_cast<DWORD>(buffer.size()), nullptr); });
    std::copy_n(own.data(), outcome.count, buffer.data());
    return outcome;
}

template <typename Begin>
AsyncRequest::Outcome AsyncRequest::await(Begin begin, std::optional<std::chrono::milliseconds> patience)
{
    constexpr Outcome kCancelled{.error = ERROR_WINHTTP_OPERATION_CANCELLED};
    constexpr Outcome kTimedOut{.error = ERROR_WINHTTP_TIMEOUT};
    if (pending_)
        return kCancelled;

    context_->completed = false;
    context_->awaited = false;
    if (!begin())
        return {.error = GetLastError()};

    context_->awaited = true;

    // A limit is counted on the library's clock; WinHTTP's own time-outs run on the system's.
    std::optional<Clock::TimePoint> deadline;
    if (patience)
        deadline = Clock::current().now() + *patience;
    const auto wakeUp = [&] {
        if (!deadline)
            return context_->changed.waitUnless(cancel_) ? Event::Wake::Signalled : Event::Wake::Cancelled;
        return context_->changed.waitUnless(cancel_, kLimitCheck);
    };

    // The event may still be signalled from a call that completed before anyone waited.
    while (!context_->completed) {
        const Event::Wake wake = wakeUp();
        if (wake == Event::Wake::Cancelled) {
            pending_ = true;
            return kCancelled;
        }
        if (wake == Event::Wake::TimedOut && !context_->completed && Clock::current().now() >= *deadline) {
            pending_ = true;
            return kTimedOut;
        }
    }
    return context_->outcome;
}

void CALLBACK AsyncRequest::onStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD length)
{
    auto& request = *reinterpret_cast<Context*>(context); // NOLINT(performance-no-int-to-ptr): WinHTTP's own convention
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        request.complete({});
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        request.complete({.count = *static_cast<const DWORD*>(information)});
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        request.complete({.count = length});
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        request.complete({.error = static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError});
        break;
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
        request.redirects.onRedirect(handle, static_cast<const wchar_t*>(information));
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        request.closed.set();
        break;
    default:
        break;
    }
}
