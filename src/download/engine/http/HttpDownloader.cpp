#include "download/engine/http/HttpDownloader.h"

#include "core/ScopeExit.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/engine/Decimal.h"
#include "download/engine/EngineLog.h"
#include "download/engine/http/HttpErrors.h"
#include "platform/http/RequestResends.h"
#include "platform/process/ProcessIdentity.h"

#include <algorithm>

HttpDownloader::HttpDownloader(HttpSession& session, const DownloadSettings& settings, const Event& cancel,
                               std::optional<std::chrono::milliseconds> answerPatience) noexcept
    : session_(session), settings_(settings), cancel_(cancel), answerPatience_(answerPatience)
{
}

bool HttpDownloader::init()
{
    if (!session_.handle()) {
        error_ = {DownloadErrorType::NotInitialized};
        return false;
    }
    return connect();
}

bool HttpDownloader::connect()
{
    connection_.reset(WinHttpConnect(session_.handle(), settings_.host.c_str(), settings_.port, 0));
    return connection_ || fail(GetLastError());
}

bool HttpDownloader::sendHeadRequest()
{
    return sendRequest(L"HEAD", settings_.headObjectPath, settings_.headerBlock());
}

bool HttpDownloader::openWholeFileRequest()
{
    return sendRequest(L"GET", settings_.objectPath, settings_.headerBlock());
}

bool HttpDownloader::openRangeRequest(std::uint64_t first, std::uint64_t last)
{
    if (!requestRange(first, last))
        return false;
    if (answerBeginsAt(first))
        return true;
    engineLog().error(L"The server did not answer with the range that begins at %llu", first);
    return fail(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
}

bool HttpDownloader::requestRange(std::uint64_t first, std::uint64_t last)
{
    return sendRequest(L"GET", settings_.objectPath,
                       settings_.headerBlock() + StringUtils::FormatString(L"Range: bytes=%llu-%llu\r\n", first, last));
}

bool HttpDownloader::answerBeginsAt(std::uint64_t offset)
{
    if (queryStatusCode(request_->handle()) != HTTP_STATUS_PARTIAL_CONTENT)
        return offset == 0;
    const auto range = queryHeader(WINHTTP_QUERY_CONTENT_RANGE);
    const std::size_t digits = range ? range->find_first_of(L"0123456789") : std::wstring::npos;
    return digits == std::wstring::npos || std::cmp_equal(StringUtils::DecimalToNumber(range->substr(digits)), offset);
}

std::optional<std::size_t> HttpDownloader::readAvailableData(std::span<char> buffer)
{
    if (!hasRequest())
        return std::nullopt;
    const auto available = request_->queryDataAvailable();
    if (available.error != ERROR_SUCCESS) {
        fail(available.error);
        if (!cancel_.isSet())
            engineLog().error(L"Error %d in WinHttpQueryDataAvailable.\n", available.error);
        return std::nullopt;
    }
    return read(buffer.first(std::min<std::size_t>(available.count, buffer.size())));
}

std::optional<std::size_t> HttpDownloader::readData(std::span<char> buffer)
{
    // While it holds any bytes, Wine reads on the calling thread until the buffer is full, and no event can end that.
    const auto held = readAvailableData(buffer);
    if (!held || *held == 0)
        return held;
    const auto more = read(buffer.subspan(*held));
    return more ? std::optional(*held + *more) : std::nullopt;
}

std::optional<std::size_t> HttpDownloader::read(std::span<char> buffer)
{
    if (buffer.empty())
        return 0;
    const auto outcome = request_->read(buffer);
    if (outcome.error == ERROR_SUCCESS)
        return outcome.count;
    if (!cancel_.isSet())
        engineLog().error(L"Error %u in WinHttpReadData.\n", outcome.error);
    fail(outcome.error);
    return std::nullopt;
}

std::optional<std::uint64_t> HttpDownloader::contentLength()
{
    const auto text = retrieveHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text)
        return std::nullopt;
    const std::uint64_t length = digitsToNumber(*text);
    return length != 0 || text == L"0" ? std::optional(length) : std::nullopt;
}

bool HttpDownloader::sendRequest(const wchar_t* verb, const std::wstring& path, const std::wstring& headers)
{
    const auto challenged = [&] { return error_.type == DownloadErrorType::ProxyAuthentication; };
    if (exchange(verb, path, headers) || (challenged() && prepareProxyLogon() && exchange(verb, path, headers)))
        return true;
    engineLog().log(meansOffline(error_) || cancel_.isSet() ? LogLevel::Trace : LogLevel::Error,
                    L"Failed to send the request to server to get the response - %d", error_.code);
    return false;
}

bool HttpDownloader::exchange(const wchar_t* verb, const std::wstring& path, const std::wstring& headers)
{
    if (!createRequest(verb, path))
        return false;
    if (const DWORD error = sendAndReceive(headers))
        return fail(error);
    return checkResponseStatus();
}

DWORD HttpDownloader::sendAndReceive(const std::wstring& headers)
{
    bool sent = false;
    const auto send = [&] {
        const DWORD error = sendAsUser(headers);
        sent = error == ERROR_SUCCESS;
        return error;
    };
    const DWORD error = sendAndReceiveAsAsked(
        send, [&] { return request_->receiveResponse(); }, cancel_.handle(), engineLog());
    if (sent && error != ERROR_SUCCESS)
        engineLog().trace(L"initHttpDownload: failed to receive the response from server");
    return error;
}

bool HttpDownloader::createRequest(const wchar_t* verb, const std::wstring& path)
{
    // Every request begins at the origin, so that it carries its secret headers to no other server.
    const bool connectionHasMoved = request_ && request_->hasLeftOrigin();
    request_.reset();
    if (!connection_) {
        error_ = {DownloadErrorType::NotInitialized};
        return false;
    }
    if (connectionHasMoved && !connect())
        return false;
    if (cancel_.isSet())
        return fail(ERROR_WINHTTP_OPERATION_CANCELLED);

    const DWORD flags = WINHTTP_FLAG_REFRESH | (settings_.secure ? WINHTTP_FLAG_SECURE : 0);
    UniqueInternet handle(WinHttpOpenRequest(connection_.get(), verb, path.c_str(), nullptr, settings_.referer.c_str(),
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    request_ = AsyncRequest::adopt(std::move(handle), cancel_, answerPatience_);
    if (!request_) {
        engineLog().trace(L"createRequest : failed to open the request handle");
        return fail(GetLastError());
    }
    request_->setAddress(
        concat(settings_.secure ? L"https://" : L"http://", settings_.host, L":", std::to_wstring(settings_.port)));

    const DLEPreferences& preferences = settings_.preferences;
    const DWORD scheme = session_.proxyAuthScheme();
    if (scheme != 0 && !preferences.proxyUser.empty() &&
        !WinHttpSetCredentials(request_->handle(), WINHTTP_AUTH_TARGET_PROXY, scheme, preferences.proxyUser.c_str(),
                               preferences.proxyPassword.c_str(), nullptr)) {
        engineLog().error(L"Failed to set the proxy credentials");
        return fail(GetLastError());
    }
    return true;
}

DWORD HttpDownloader::sendAsUser(const std::wstring& headers)
{
    const bool impersonating = session_.userToken() && SetThreadToken(nullptr, session_.userToken());
    const ScopeExit revert([&] {
        if (impersonating)
            ProcessUtils::revertThreadContextToProcessContext();
    });

    return request_->send(headers);
}

bool HttpDownloader::checkResponseStatus()
{
    const auto status = queryStatusCode(request_->handle());
    const auto error = status ? mapHttpStatus(*status, settings_) : std::nullopt;
    if (!error)
        return true;
    error_ = *error;
    if (error_.type == DownloadErrorType::BackOff)
        applyRetryAfter();
    else if (error_.type == DownloadErrorType::ProxyAuthentication)
        noteProxyChallenge();
    return false;
}

void HttpDownloader::applyRetryAfter()
{
    const std::int64_t seconds = StringUtils::DecimalToNumber(queryHeader(WINHTTP_QUERY_RETRY_AFTER).value_or(L""));
    error_.retryAfterSeconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, INT32_MAX));
    if (error_.retryAfterSeconds <= settings_.maxRetryAfterSeconds)
        return;
    engineLog().info(
        L"Value in Retry-After Header (%d) is greater than the Maximum Retryable value (%d). Treating it as "
        L"a Fatal error.",
        error_.retryAfterSeconds, settings_.maxRetryAfterSeconds);
    error_.type = DownloadErrorType::HttpFatal;
}

void HttpDownloader::noteProxyChallenge()
{
    engineLog().trace(L"Response from proxy server is : ");
    logResponseHeaders();
    const auto challenge = queryAuthChallenge(request_->handle());
    if (!challenge)
        mapSystemError(GetLastError());
    session_.setProxyAuthScheme(challenge ? challenge->scheme : 0);
}

bool HttpDownloader::prepareProxyLogon()
{
    if (session_.proxyAuthScheme() == WINHTTP_AUTH_SCHEME_NTLM &&
        !setNumberOption(request_->handle(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW)) {
        engineLog().error(L"Failed to set the autologon security option in the winhttp session - %d", GetLastError());
        return false;
    }
    engineLog().trace(
        L"Trying to authenticate Proxy using latest set preferences  - username(****) and password(****)");
    return true;
}

std::optional<std::wstring> HttpDownloader::queryHeader(DWORD query) const
{
    const auto ask = [&](wchar_t* buffer, DWORD& bytes) {
        return WinHttpQueryHeaders(request_->handle(), query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &bytes,
                                   WINHTTP_NO_HEADER_INDEX);
    };
    DWORD bytes = 0;
    if (!ask(nullptr, bytes) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (!ask(text.data(), bytes))
        return std::nullopt;
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

std::optional<std::wstring> HttpDownloader::retrieveHeader(DWORD query)
{
    if (!hasRequest())
        return std::nullopt;
    auto text = queryHeader(query);
    if (!text)
        fail(GetLastError());
    return text;
}

void HttpDownloader::logResponseHeaders() const
{
    engineLog().info(L"Header contents: \n%s", queryHeader(WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L""));
}

bool HttpDownloader::hasRequest()
{
    if (!request_) {
        engineLog().trace(L"downloader is not initialized");
        error_ = {DownloadErrorType::NotInitialized};
    }
    return request_ != nullptr;
}

bool HttpDownloader::fail(DWORD systemError)
{
    // What the engine itself has ended is no error to log.
    if (systemError == ERROR_WINHTTP_OPERATION_CANCELLED && cancel_.isSet())
        error_ = {DownloadErrorType::ConnectionLost, systemError};
    else
        error_ = mapSystemError(systemError);
    return false;
}
