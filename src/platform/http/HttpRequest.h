#pragma once

#include <cstdint>
#include <map>
#include <string>

/// Names are case-sensitive here, unlike on the wire.
using HttpHeaders = std::map<std::wstring, std::wstring, std::less<>>;

struct HttpRequest {
    static constexpr std::uint32_t kSecurePort = 443;

    std::wstring server; ///< A leading "https://" or "http://" is ignored.
    std::wstring path;   ///< With the query.
    std::wstring method;
    HttpHeaders headers;
    std::wstring body; ///< Sent as UTF-8, but never with "GET".

    /// How long the server may take to answer. The send waits five seconds more for the whole exchange.
    std::int32_t timeoutSeconds = 0;

    /// 0 means 443. The port alone decides on TLS: 443 is secure, every other one is not.
    std::uint32_t port = 0;

    bool compression = false;

    /// After a secure request the answer's headers name the root of the server's certificate chain as "rootCACertCN".
    bool reportRootCA = false;
};

/// Beside these, an answer with a status from 400 to 599 other than 407 gives that status.
enum class HttpSendResult : std::uint32_t {
    Success = 0,
    Cancelled = 1,
    TimedOut = 2,
    BadArguments = 4,
    LocalFailure = 5,
    TransportError = 68,
    SecureChannelFailure = 70,
    SystemError = 161,
    OutOfMemory = 162,
    InvalidUrl = 177,
    NameNotResolved = 178,
    ProxyAuthenticationRequired = 190,
    ProxyCredentialsRefused = 191,
    Unauthorized = 401,
};
