#include "download/engine/http/HttpErrors.h"

#include "download/engine/EngineLog.h"
#include "platform/http/WinHttp.h"

namespace {

using Type = DownloadErrorType;

constexpr std::uint32_t kTooManyRequests = 429;

/// Wine passes some errors of its sockets and of TLS on where Windows has numbers of WinHTTP's own.
std::uint32_t asWindowsReports(std::uint32_t error)
{
    switch (error) {
    case WSAETIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    case WSAECONNABORTED:
    case WSAECONNRESET:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    case WSAECONNREFUSED:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return ERROR_WINHTTP_SECURE_FAILURE;
    default:
        return error;
    }
}

DownloadError describe(std::uint32_t error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return {};
    case ERROR_INVALID_HANDLE:
        return {Type::Intermittent};
    case ERROR_NOT_ENOUGH_MEMORY:
        return {Type::OutOfMemory, error};
    case ERROR_WINHTTP_TIMEOUT:
        return {Type::Timeout, error};
    case ERROR_WINHTTP_INVALID_URL:
        return {Type::HttpNotFound, error};
    case ERROR_ARENA_TRASHED:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return {Type::ServerUnreachable, error, L"Unable to connect to server"};
    case ERROR_WINHTTP_OPERATION_CANCELLED:
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return {Type::ConnectionLost, error, L"Connection is reset"};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return {Type::InvalidServerResponse, error};
    default:
        return {Type::HttpFatal, error};
    }
}

Type typeOfStatus(std::uint32_t status, const DownloadSettings& settings)
{
    const auto serverIsBusy = [&](Type amongSegments) {
        if (settings.noRetryOnSpecificHttpErrors)
            return Type::HttpFatal;
        return settings.isSingleStreamFileDownload ? Type::BackOff : amongSegments;
    };
    switch (status) {
    case HTTP_STATUS_DENIED:
        return Type::Unauthorized;
    case HTTP_STATUS_NOT_FOUND:
        return Type::HttpNotFound;
    case HTTP_STATUS_PROXY_AUTH_REQ:
        return Type::ProxyAuthentication;
    case HTTP_STATUS_REQUEST_TIMEOUT:
        return serverIsBusy(Type::Timeout);
    case kTooManyRequests:
        return serverIsBusy(Type::HttpFatal);
    case HTTP_STATUS_SERVICE_UNAVAIL:
    case HTTP_STATUS_GATEWAY_TIMEOUT:
        return serverIsBusy(Type::Intermittent);
    default:
        return Type::HttpFatal;
    }
}

} // namespace

DownloadError mapSystemError(std::uint32_t systemError)
{
    const std::uint32_t code = asWindowsReports(systemError);
    DownloadError error = describe(code);
    const bool routine = meansOffline(error) || code == ERROR_WINHTTP_HEADER_NOT_FOUND;
    engineLog().log(routine ? LogLevel::Trace : LogLevel::Error, L"The windows error code is - %d", code);
    return error;
}

std::optional<DownloadError> mapHttpStatus(std::uint32_t status, const DownloadSettings& settings)
{
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_NOT_MODIFIED ||
        (status >= HTTP_STATUS_OK && status <= HTTP_STATUS_PARTIAL_CONTENT))
        return std::nullopt;
    engineLog().error(L"The error has come and the http error code is - %d", status);
    return DownloadError{typeOfStatus(status, settings), status};
}

bool meansOffline(const DownloadError& error) noexcept
{
    return error.code == ERROR_WINHTTP_NAME_NOT_RESOLVED || error.code == ERROR_WINHTTP_CANNOT_CONNECT;
}
