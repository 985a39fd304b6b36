#pragma once

#include "platform/http/WinHttp.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

/// A header that proves who the client is, and so goes only to the server that it was meant for.
bool isSecretHeader(std::wstring_view name);

/// Keeps a request's secret headers from following a redirect to another scheme, host or port; a redirect within the
/// origin keeps them. For the thread that sends and the notifications of one request, one at a time.
class RedirectGuard {
public:
    /// Before the send, with the address of the server ("https://host:port" will do) and the names of the headers that
    /// the request carries.
    void watch(const std::wstring& address, const std::vector<std::wstring>& headerNames);

    /// On WINHTTP_CALLBACK_STATUS_REDIRECT, whose information is the new address. An empty value takes a header away.
    void onRedirect(HINTERNET request, const wchar_t* target) noexcept;

    /// The headers of a block that may go where the request now goes: after a redirect to another origin, a request
    /// that is sent again, now to that origin, must not be given the secret ones back.
    std::wstring headersToSend(std::wstring_view block) const;

    /// A redirect to another origin has taken the secret headers away. Wine aims the request's connection there too, so
    /// that its later requests would go there straight, with all that they carry. Any thread may ask.
    bool hasLeftOrigin() const noexcept { return hasLeftOrigin_; }

private:
    std::wstring origin_;
    std::atomic<bool> hasLeftOrigin_ = false;

    /// Header lines that take a secret header away, made beforehand so that a notification needs no memory for them.
    std::vector<std::wstring> removals_;
};

/// Of a block of header lines such as WinHttpSendRequest takes.
std::vector<std::wstring> headerNamesOf(std::wstring_view block);
