#pragma once

#include "core/sync/Event.h"
#include "platform/http/WinHttp.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

/// A request of an asynchronous WinHTTP session, behind blocking calls that an event can end at once.
/// After a call that was ended so, with ERROR_WINHTTP_OPERATION_CANCELLED, the request is only good for destroying.
/// For one thread.
class AsyncRequest {
public:
    struct Outcome {
        DWORD error = ERROR_SUCCESS;
        DWORD count = 0;
    };

    /// Null, with the system error left for the caller, when the handle is empty or cannot be watched.
    /// With `patience`, the send and the wait for the answer each give up as a time-out once that has passed on the
    /// library's clock, whatever WinHTTP's own time-outs, which run on the system's, still allow.
    static std::unique_ptr<AsyncRequest> adopt(UniqueInternet handle, const Event& cancel,
                                               std::optional<std::chrono::milliseconds> patience = std::nullopt);

    AsyncRequest(UniqueInternet handle, const Event& cancel, std::optional<std::chrono::milliseconds> patience);
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    /// Never waits for the server.
    ~AsyncRequest();

    HINTERNET handle() const noexcept { return handle_.get(); }

    /// Of the server ("https://host:port"), before the first send. Secret headers go to no other.
    void setAddress(std::wstring address) { address_ = std::move(address); }

    /// A redirect took it, with secret headers, to another origin, and on Wine its connection too.
    bool hasLeftOrigin() const noexcept;

    DWORD send(std::wstring headers);
    DWORD receiveResponse();
    Outcome queryDataAvailable();

    /// WinHTTP never sees `buffer`, so a read that was given up cannot write to it later.
    Outcome read(std::span<char> buffer);

private:
    struct Context;

    static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length);

    template <typename Begin>
    Outcome await(Begin begin, std::optional<std::chrono::milliseconds> patience = std::nullopt);

    std::unique_ptr<Context> context_;
    UniqueInternet handle_;
    const Event& cancel_;
    const std::optional<std::chrono::milliseconds> patience_;
    std::wstring address_;
    bool watched_ = false;
    bool pending_ = false;
};
