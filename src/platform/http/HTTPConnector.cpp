#include "platform/http/HTTPConnector.h"

#include "core/text/Strings.h"
#include "platform/http/HttpRequestContext.h"

namespace {

constexpr std::wstring_view kLineEnd = L"\r\n";
constexpr std::wstring_view kCookieHeader = L"Set-Cookie";
constexpr std::wstring_view kMask = L"****";

std::wstring urlForLog(const HttpRequest& request)
{
    return concat(request.server, request.port ? L":" + std::to_wstring(request.port) : L"", request.path);
}

std::wstring headerForLog(std::wstring_view name, std::wstring_view value)
{
    return concat(name, L" : ", value, L"\n");
}

} // namespace

void HTTPConnector::setProxyCredentials(const std::wstring& userName, const std::wstring& password)
{
    if (userName.empty())
        kHttpLog.through(logger_).trace(L"Empty userName while setting proxy credentials for HTTP request");
    else
        proxyCredentials_ = {userName, password};
}

void HTTPConnector::setServerCredentials(const std::wstring& userName, const std::wstring& password)
{
    if (!userName.empty())
        serverCredentials_ = {userName, password};
}

bool HTTPConnector::cancel() noexcept
{
    const NamedLockGuard guard(cancelLock_);
    return cancelEvent_ && SetEvent(cancelEvent_.get());
}

bool HTTPConnector::createWinHttpResponseHeader(HttpHeaders& headers, std::wstring_view rawHeaders,
                                                yova::AbstractLogger* logger)
{
    if (rawHeaders.empty()) {
        kHttpLog.through(logger).warn(L"invalid arguments to createWinHttpResponseHeader");
        return false;
    }
    for (const std::wstring& line : splitString(rawHeaders, kLineEnd)) {
        if (const std::size_t colon = line.find(L':'); colon != line.npos)
            headers.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    return true;
}

std::wstring_view HTTPConnector::getAuthSchemeName(DWORD scheme) noexcept
{
    switch (scheme) {
    case WINHTTP_AUTH_SCHEME_BASIC:
        return L"WINHTTP_AUTH_SCHEME_BASIC";
    case WINHTTP_AUTH_SCHEME_NTLM:
        return L"WINHTTP_AUTH_SCHEME_NTLM";
    case WINHTTP_AUTH_SCHEME_PASSPORT:
        return L"WINHTTP_AUTH_SCHEME_PASSPORT";
    case WINHTTP_AUTH_SCHEME_DIGEST:
        return L"WINHTTP_AUTH_SCHEME_DIGEST";
    case WINHTTP_AUTH_SCHEME_NEGOTIATE:
        return L"WINHTTP_AUTH_SCHEME_NEGOTIATE";
    default:
        return L"No Auth scheme is selected";
    }
}

void HTTPConnector::setRequestHeaders(HINTERNET handle, const HttpRequest& request)
{
    const auto addDefault = [&](std::wstring_view name, std::wstring_view value) {
        if (!request.headers.contains(name))
            addRequestHeader(handle, name, value);
    };
    addDefault(L"User-Agent", L"Quarrendel");
    addDefault(L"Content-Type", L"text/xml; charset=utf-8");
    addDefault(L"Connection", L"close");
    if (request.compression)
        addDefault(L"Accept-Encoding", L"compress, gzip");

    for (const auto& [name, value] : request.headers)
        addRequestHeader(handle, name, value);
}

void HTTPConnector::addRequestHeader(HINTERNET handle, std::wstring_view name, std::wstring_view value)
{
    const std::wstring line = concat(name, L":", value);
    // A line break would let a value add headers of its own.
    if (line.find_first_of(kLineEnd) == line.npos)
        WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
}

void HTTPConnector::logRequest(const HttpRequest& request) const
{
    std::wstring list;
    for (const auto& [name, value] : request.headers) {
        if (!equalsNoCase(name, L"authorization") && !equalsNoCase(name, L"x-api-key"))
            list += headerForLog(name, value);
    }
    kHttpLog.through(logger_).info(
        L"Sending HTTP request message: Method: %s || URL: %s || Timeout: %d || Compression: %s || Request headers: %s",
        request.method, urlForLog(request), request.timeoutSeconds, request.compression ? L"true" : L"false", list);
}

void HTTPConnector::logRawHeaders(std::wstring_view rawHeaders) const
{
    std::vector<std::wstring> lines = splitString(rawHeaders, kLineEnd);
    for (std::wstring& line : lines) {
        const std::wstring name = line.substr(0, line.find(L':'));
        if (equalsNoCase(name, kCookieHeader))
            line = concat(name, L": ", kMask);
    }
    kHttpLog.through(logger_).trace(L"Response header received from the http request %s", joinStrings(lines, kLineEnd));
}

void HTTPConnector::logResponse(const HttpRequest& request, const HttpHeaders& headers) const
{
    std::wstring list;
    for (const auto& [name, value] : headers)
        list += headerForLog(name, equalsNoCase(name, kCookieHeader) ? kMask : value);
    kHttpLog.through(logger_).info(L"Received HTTP response:\nURL = %s\nResponse code = %d\nResponse headers:\n%s",
                                   urlForLog(request), statusCode_, list);
}
