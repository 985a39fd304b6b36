#include "platform/http/HTTPConnector.h"

#include "core/DocumentLimits.h"
#include "core/ScopeExit.h"
#include "core/sync/Clock.h"
#include "core/text/Gzip.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/http/HttpRequestContext.h"
#include "platform/http/RequestResends.h"
#include "platform/process/ProcessIdentity.h"

#include <algorithm>

#include <wincrypt.h>

namespace {

constexpr std::chrono::milliseconds kResolveTimeout = 5s;
constexpr std::chrono::milliseconds kConnectTimeout = 60s;
constexpr std::chrono::milliseconds kSendTimeout = 30s;
constexpr auto kWaitMargin = 5s;

/// A server could offer certificates that name each other as their issuers.
constexpr int kLongestChain = 32;

using UniqueCertificate = UniqueResource<PCCERT_CONTEXT, CertFreeCertificateContext>;

std::wstring hostOf(std::wstring_view server)
{
    for (const std::wstring_view scheme : {L"https://", L"http://"}) {
        if (server.starts_with(scheme))
            return std::wstring(server.substr(scheme.size()));
    }
    return std::wstring(server);
}

int toTimeoutOption(std::chrono::milliseconds timeout)
{
    return static_cast<int>(std::min<std::int64_t>(timeout.count(), INT_MAX));
}

bool isGzipEncoded(const HttpHeaders& headers)
{
    return std::ranges::any_of(headers, [](const auto& header) {
        return equalsNoCase(header.first, L"Content-Encoding") && contains(toLowerAscii(header.second), L"gzip");
    });
}

std::optional<std::wstring> rootCertificateName(HINTERNET request)
{
    UniqueCertificate certificate;
    DWORD size = sizeof(PCCERT_CONTEXT);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, certificate.put(), &size) || !certificate)
        return std::nullopt;

    for (int step = 0; step < kLongestChain; ++step) {
        DWORD checks = 0;
        const PCCERT_CONTEXT subject = certificate.get();
        UniqueCertificate issuer(CertGetIssuerCertificateFromStore(subject->hCertStore, subject, nullptr, &checks));
        if (!issuer)
            break;
        certificate = std::move(issuer);
    }

    const auto readName = [&certificate](wchar_t* buffer, DWORD length) {
        return CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, length);
    };
    const DWORD length = readName(nullptr, 0);
    std::wstring name(length, L'\0');
    readName(name.data(), length);
    name.resize(length ? length - 1 : 0);
    return name;
}

} // namespace

/// The handles of one request, from opening to closing. A step that answers false has left its system error.
class HTTPConnector::Exchange {
public:
    Exchange(const HTTPConnector& connector, const HttpRequest& request)
        : connector_(connector), request_(request), log_(kHttpLog.through(connector.logger_)),
          port_(request.port ? request.port : HttpRequest::kSecurePort),
          context_(std::make_shared<HttpRequestContext>(toUTF8String(request.body), connector.logger_,
                                                        connector.statusHook_))
    {
    }

    ~Exchange()
    {
        context_->takeOutcome();
        handle_.reset();
        context_->awaitClosing();
    }

    bool run(DWORD proxyAuthScheme)
    {
        if (!open())
            return wasCancelled() && abandon(HttpSendResult::Cancelled);
        if (!offerProxyCredentials(proxyAuthScheme))
            return false;
        if (sendAsAsked(request_.method != L"GET"))
            return true;
        if (sendFailed_)
            log_.error(L"Failed in making http request, in HttpSend");
        return false;
    }

    bool resendWithServerCredentials()
    {
        log_.info(L"Resending request with user credentials");
        const std::optional<AuthChallenge> challenge = queryChallenge();
        if (!challenge)
            return false;
        log_.info(L"Proxy Authentication type: %s", getAuthSchemeName(challenge->scheme));
        if (challenge->scheme == 0)
            return true;

        const bool withBody = request_.method != L"GET" && request_.method != L"DELETE";
        return setCredentials(*challenge, connector_.serverCredentials_) && sendAsAsked(withBody);
    }

    /// A challenge with nothing but unknown schemes is an answer, though WinHTTP reports it as a failure.
    std::optional<AuthChallenge> queryChallenge() const
    {
        const std::optional<AuthChallenge> challenge = queryAuthChallenge(handle_.get());
        return challenge || GetLastError() != ERROR_INVALID_OPERATION ? challenge : AuthChallenge{};
    }

    /// The empty text when no headers have arrived.
    std::optional<std::wstring> readRawHeaders() const
    {
        const auto query = [this](wchar_t* buffer, DWORD& size) {
            return WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                       buffer, &size, WINHTTP_NO_HEADER_INDEX);
        };

        DWORD size = 0;
        if (query(nullptr, size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            log_.warn(L"Failed in quering WinHttpHeaders error:%d", GetLastError());
            return L"";
        }
        std::wstring headers(size / sizeof(wchar_t), L'\0');
        if (!query(headers.data(), size)) {
            if (connector_.logger_)
                log_.trace(L"Failed in quering WinHttpHeaders with available memory");
            return std::nullopt;
        }
        headers.resize(size / sizeof(wchar_t));
        return headers;
    }

    std::optional<std::wstring> rootCertificate() const
    {
        return isSecure() ? rootCertificateName(handle_.get()) : std::nullopt;
    }

    const HttpOutcome& outcome() const noexcept { return outcome_; }
    bool wasAbandoned() const noexcept { return abandoned_; }

private:
    bool isSecure() const noexcept { return port_ == HttpRequest::kSecurePort; }

    bool open()
    {
        const auto fail = [this](LogFormat<> message) {
            log_.error(message);
            return false;
        };

        if (!openSession())
            return wasCancelled() ? false : fail(L"Failed to open a WinHttp session, in HttpSend");

        connection_.reset(
            WinHttpConnect(session_.get(), hostOf(request_.server).c_str(), static_cast<INTERNET_PORT>(port_), 0));
        if (!connection_)
            return fail(L"Failed to connect to server, in HttpSend");

        handle_.reset(WinHttpOpenRequest(connection_.get(), request_.method.c_str(), request_.path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         isSecure() ? WINHTTP_FLAG_SECURE : 0));
        if (!handle_)
            return fail(L"Failed to open http request, in HttpSend");

        setTimeouts();
        setRequestHeaders(handle_.get(), request_);
        std::vector<std::wstring> names;
        for (const auto& header : request_.headers)
            names.push_back(header.first);
        context_->guardHeaders(
            concat(isSecure() ? L"https://" : L"http://", hostOf(request_.server), L":", std::to_wstring(port_)),
            names);
        return context_->attachTo(handle_.get()) || fail(L"Failed in setting status callback in HttpSend");
    }

    bool wasCancelled() const noexcept
    {
        return WaitForSingleObject(connector_.cancelEvent_.get(), 0) == WAIT_OBJECT_0;
    }

    /// The send's own wait bounds the look-up of the proxy too, which a cancel ends as well.
    bool openSession()
    {
        const std::chrono::milliseconds patience = std::chrono::seconds(request_.timeoutSeconds) + kWaitMargin;
        const std::optional<std::wstring> proxy =
            GetIEProxyInfo(request_.server, connector_.logger_,
                           {.stepTimeout = patience, .limit = patience, .stop = connector_.cancelEvent_.get()});
        if (wasCancelled())
            return false;
        const ProcessUtils::ExplorerContext asSignedInUser(connector_.logger_);
        session_.reset(WinHttpOpen(L"KIV", proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   proxy ? proxy->c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                   WINHTTP_FLAG_ASYNC));
        return static_cast<bool>(session_);
    }

    void setTimeouts()
    {
        if (request_.timeoutSeconds > 0 &&
            !WinHttpSetTimeouts(handle_.get(), toTimeoutOption(kResolveTimeout), toTimeoutOption(kConnectTimeout),
                                toTimeoutOption(kSendTimeout),
                                toTimeoutOption(std::chrono::seconds(request_.timeoutSeconds))))
            log_.error(L"Failed in setting timeout for network call, error received %d", GetLastError());
    }

    bool offerProxyCredentials(DWORD scheme)
    {
        if (connector_.proxyCredentials_.userName.empty() || scheme == 0) {
            setNumberOption(handle_.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW);
            return true;
        }
        log_.info(L"Using user name and password provided for proxy authentication.");
        proxyCredentialsSet_ = setCredentials({scheme, WINHTTP_AUTH_TARGET_PROXY}, connector_.proxyCredentials_);
        if (!proxyCredentialsSet_)
            log_.error(L"Failed in setting proxycredentials in HttpSend error:%d", GetLastError());
        return proxyCredentialsSet_;
    }

    /// In place of the signed-in user's own.
    bool setCredentials(const AuthChallenge& challenge, const Credentials& credentials)
    {
        setNumberOption(handle_.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
        return WinHttpSetCredentials(handle_.get(), challenge.target, challenge.scheme, credentials.userName.c_str(),
                                     credentials.password.c_str(), nullptr);
    }

    /// False, with the system error, when the request could not be sent or its answer could not be awaited. The
    /// resends that WinHTTP asks for share the one wait for the answer.
    bool sendAsAsked(bool withBody)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(request_.timeoutSeconds) + kWaitMargin;
        bool waitFailed = false;
        const auto send = [&] {
            sendFailed_ = !context_->send(handle_.get(), withBody, proxyCredentialsSet_);
            return sendFailed_ ? GetLastError() : ERROR_SUCCESS;
        };
        const auto receive = [&] {
            waitFailed = !awaitOutcome(deadline);
            if (waitFailed)
                return GetLastError();
            return abandoned_ ? ERROR_SUCCESS : outcome_.requestError;
        };
        const DWORD error = sendAndReceiveAsAsked(send, receive, connector_.cancelEvent_.get(), log_);
        if (sendFailed_ || waitFailed)
            SetLastError(error);
        return !sendFailed_ && !waitFailed;
    }

    bool awaitOutcome(std::chrono::steady_clock::time_point deadline)
    {
        const HANDLE events[] = {context_->completionEvent().handle(), connector_.cancelEvent_.get()};
        const auto patience = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const DWORD woken = WaitForMultipleObjects(std::size(events), events, FALSE, toWaitTime(patience));
        if (woken == WAIT_FAILED)
            return false;

        outcome_ = context_->takeOutcome();
        if (woken != WAIT_OBJECT_0)
            return abandon(woken == WAIT_TIMEOUT ? HttpSendResult::TimedOut : HttpSendResult::Cancelled);
        return true;
    }

    bool abandon(HttpSendResult result) noexcept
    {
        abandoned_ = true;
        outcome_.result = result;
        outcome_.complete = false;
        return true;
    }

    const HTTPConnector& connector_;
    const HttpRequest& request_;
    const LogChannel log_;
    const std::uint32_t port_;
    const std::shared_ptr<HttpRequestContext> context_;

    UniqueInternet session_;
    UniqueInternet connection_;
    UniqueInternet handle_;
    bool proxyCredentialsSet_ = false;

    HttpOutcome outcome_;
    bool abandoned_ = false;
    bool sendFailed_ = false;
};

HttpSendResult HTTPConnector::HttpSend(const HttpRequest& request, HttpHeaders& responseHeaders,
                                       std::wstring& responseBody, DWORD proxyAuthScheme)
{
    if (request.server.empty() || request.path.empty() || request.method.empty()) {
        kHttpLog.through(logger_).error(L"Invalid arguments to SendHTTPRequest");
        return HttpSendResult::BadArguments;
    }

    failed_ = false;
    statusCode_ = HttpOutcome::kNoStatus;
    responseBody.clear();

    const ScopeExit closeCancelEvent([this] {
        const NamedLockGuard guard(cancelLock_);
        cancelEvent_.reset();
    });
    try {
        if (!createCancelEvent())
            return recordFailure();
        return send(request, responseHeaders, responseBody, proxyAuthScheme);
    } catch (const std::exception&) {
        responseBody.clear();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return recordFailure();
    }
}

bool HTTPConnector::createCancelEvent()
{
    const std::wstring name = L"CancelPort" + StringUtils::CreateGUIDString();
    const NamedLockGuard guard(cancelLock_);
    // It stays signalled, so that every wait of the send sees it: the proxy's look-up, and then the answer.
    cancelEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    return static_cast<bool>(cancelEvent_);
}

HttpSendResult HTTPConnector::send(const HttpRequest& request, HttpHeaders& responseHeaders, std::wstring& responseBody,
                                   DWORD proxyAuthScheme)
{
    const LogChannel log = kHttpLog.through(logger_);
    logRequest(request);
    std::optional<Exchange> exchange(std::in_place, *this, request);
    if (!exchange->run(proxyAuthScheme))
        return recordFailure();

    const HttpSendResult result = exchange->outcome().result;
    if (result == HttpSendResult::ProxyAuthenticationRequired && !proxyCredentials_.userName.empty() &&
        proxyAuthScheme == 0) {
        log.info(L"Using user name and password provided for proxy authentication.");
        const std::optional<AuthChallenge> challenge = exchange->queryChallenge();
        if (!challenge) {
            log.error(L"Error occured while fetching proxy authentication type %d", GetLastError());
            return recordFailure();
        }
        log.info(L"Proxy Authentication type: %s", getAuthSchemeName(challenge->scheme));
        if (challenge->scheme != 0) {
            exchange.reset();
            return send(request, responseHeaders, responseBody, challenge->scheme);
        }
    } else if (result == HttpSendResult::Unauthorized && !serverCredentials_.userName.empty()) {
        if (!exchange->resendWithServerCredentials())
            return recordFailure();
    }
    return collectAnswer(*exchange, request, responseHeaders, responseBody);
}

HttpSendResult HTTPConnector::collectAnswer(const Exchange& exchange, const HttpRequest& request,
                                            HttpHeaders& responseHeaders, std::wstring& responseBody)
{
    const LogChannel log = kHttpLog.through(logger_);
    const HttpOutcome& outcome = exchange.outcome();
    HttpSendResult result = outcome.result;
    failed_ = outcome.hookFailed;
    lastError_ = outcome.hookError;
    statusCode_ = outcome.statusCode;
    log.info(L"The http request returned HTTP_Status:%d HttpCommunicator error:%d ", std::max(statusCode_, 0), result);

    if (outcome.complete && !outcome.body.empty()) {
        responseBody = fromUTF8String(outcome.body);
        log.debug(L"Response Message - \n %s", responseBody);
    }
    if (exchange.wasAbandoned())
        log.debug(L"Send timed out - So callback will free the memory");

    const std::optional<std::wstring> rawHeaders = exchange.readRawHeaders();
    if (!rawHeaders)
        return recordFailure();
    HttpHeaders received;
    if (!rawHeaders->empty()) {
        logRawHeaders(*rawHeaders);
        createWinHttpResponseHeader(received, *rawHeaders, logger_);
    }

    if (outcome.complete && isGzipEncoded(received)) {
        const auto inflated = gunzipAtMost(outcome.body, kLargestDocument);
        const std::string* bytes = std::get_if<std::string>(&inflated);
        responseBody = bytes ? fromUTF8String(*bytes) : L"";
        if (!bytes) {
            log.warn(L"Some error occured in unzip");
            failed_ = true;
            if (result == HttpSendResult::Success)
                result = HttpSendResult::LocalFailure;
        }
    }

    responseHeaders.merge(received);
    if (result == HttpSendResult::Success && request.reportRootCA) {
        if (const std::optional<std::wstring> root = exchange.rootCertificate())
            responseHeaders[L"rootCACertCN"] = *root;
    }
    logResponse(request, responseHeaders);
    return result;
}

HttpSendResult HTTPConnector::recordFailure() noexcept
{
    lastError_ = GetLastError();
    failed_ = true;
    return HttpSendResult::LocalFailure;
}
