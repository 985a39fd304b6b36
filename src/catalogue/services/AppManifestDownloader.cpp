#include "catalogue/services/AppManifestDownloader.h"

#include "core/DocumentLimits.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/ServiceUrlDefaults.h"
#include "core/Settings.h"
#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/package/DownloadErrorMap.h"
#include "download/package/ForcedRetries.h"
#include "download/package/PDMInstance.h"
#include "platform/fs/FileUtils.h"
#include "platform/http/HTTPConnector.h"
#include "platform/system/OSUtils.h"
#include "platform/system/SystemVersion.h"

#include <algorithm>

using namespace zerva::PackageDownloadManager;

namespace {

constexpr LogChannel kLog{L"Felko", L"AppManifestDownloader"};

constexpr wchar_t kApplicationJson[] = L"Application.json";
constexpr std::int32_t kCatalogueTimeoutSeconds = 90;
constexpr std::int64_t kHighestPort = 65535;

constexpr auto kPollInterval = 100ms;

void addServiceHeaders(HttpHeaders& headers, const JVProperty& settings)
{
    const std::wstring& apiKey = settings.getProperty(L"x-api-key");
    headers[L"x-zerva-app-id"] = L"wolp-jvcore-desktop";
    headers[L"x-api-key"] = apiKey.empty() ? Settings::kApiKey : apiKey;
    headers[L"User-Agent"] = buildUserAgent();
}

bool checkHeaderValues(const HttpHeaders& headers)
{
    const auto broken = std::ranges::find_if(
        headers, [](const auto& header) { return header.second.find_first_of(L"\r\n") != std::wstring::npos; });
    if (broken != headers.end())
        kLog.error(L"The value of the header %s holds a line break", broken->first);
    return broken == headers.end();
}

/// Without a path the request stays empty, for the connector to refuse. Nothing when the port cannot be served: the
/// connector secures only the usual one, so any other must have been meant for plain HTTP.
std::optional<HttpRequest> requestForUrl(std::wstring_view url)
{
    const bool isPlain = url.starts_with(L"http://");
    if (isPlain || url.starts_with(L"https://"))
        url.remove_prefix(url.find(L'/') + 2);

    const std::size_t slash = url.find(L'/');
    if (slash == url.npos)
        return HttpRequest{};
    HttpRequest request{.server = std::wstring(url.substr(0, slash)), .path = std::wstring(url.substr(slash))};

    // The colons of an IPv6 address stand within brackets.
    const std::size_t colon = request.server.find_last_of(L":]");
    if (colon == url.npos || request.server[colon] == L']')
        return request;

    const std::wstring digits = request.server.substr(colon + 1);
    const std::int64_t port = StringUtils::DecimalToNumber(digits);
    if (digits.find_first_not_of(L"0123456789") != url.npos || port < 1 || port > kHighestPort ||
        (port != HttpRequest::kSecurePort && !isPlain))
        return std::nullopt;
    request.server.erase(colon);
    request.port = static_cast<std::uint32_t>(port);
    return request;
}

std::wstring queryPair(std::wstring_view name, std::wstring_view value)
{
    return concat(name, L"=", encodeUrlValue(value));
}

} // namespace

std::wstring encodeUrlValue(std::wstring_view value)
{
    std::wstring encoded;
    for (const wchar_t character : value) {
        if (character <= L' ' || std::wstring_view(L"&#?%\x7F").find(character) != value.npos)
            encoded += StringUtils::FormatString(L"%%%02X", character);
        else
            encoded += character;
    }
    return encoded;
}

/// Follows one running download to its end.
class AppManifestDownloader::Watch {
public:
    /// `unsound` is the status of a document that the engine refused, which is the server's fault.
    Watch(AppManifestDownloader& owner, PDMInstance& download, Retries retries, Status unsound) noexcept
        : owner_(owner), download_(download), retries_(retries), unsound_(unsound)
    {
    }

    void untilComplete()
    {
        for (;;) {
            PDMStatusBlock block = download_.waitForChange(lastStatus_, kPollInterval);
            lastStatus_ = block.status;
            if (owner_.state_.isCancelled())
                stop();

            const Status code = FelkoHelperUtils::mapDownloadErrorCode(block.error);
            const bool isRunning = block.status == PDMStatus::Running;
            if (block.status == PDMStatus::Complete)
                return post(ProgressMessageType::ExtraPoint);
            if (block.status == PDMStatus::Failed)
                fail(code, block.error);

            if (block.status == PDMStatus::PausedByError || (isRunning && code != Status::Success)) {
                recover(code, block);
            } else {
                if (isRunning)
                    forcedRetries_.progressed(block.percent);
                post(ProgressMessageType::Tick);
            }
        }
    }

private:
    void recover(Status code, const PDMStatusBlock& block)
    {
        const bool lostConnection = code == Status::ConnectionFailed;
        if (retries_ == Retries::None || !block.error.retryable || (lostConnection && forcedRetries_.exhausted()))
            fail(code, block.error);

        kLog.error(L"Retryable error '%d' occurred while download ", code);
        if (lostConnection)
            backOff(block.percent);
        else
            waitForUser(code, block.error);
        download_.resume();
        lastStatus_ = PDMStatus::Running;
    }

    void backOff(std::int32_t percent)
    {
        if (!forcedRetries_.pauseBeforeNext(percent, owner_.state_.cancelEvent()))
            stop();
        kLog.debug(L"Attempting a force retry for the '%d' time", forcedRetries_.count());
    }

    void waitForUser(Status code, const PDMErrorInfo& error)
    {
        download_.pause();
        const std::wstring message = FelkoHelperUtils::describeDownloadError(error);
        if (!owner_.state_.waitForUser([&] { post(ProgressMessageType::WorkflowWaiting, code, message); }))
            stop();
        kLog.debug(L"Resuming Manifest download");
        if (owner_.currentSettings_) {
            const JVProperty settings = owner_.currentSettings_();
            download_.setProxyCredentials(settings.getProperty(L"ProxyUserName"),
                                          settings.getProperty(L"ProxyPassword"));
        }
    }

    void post(ProgressMessageType type, Status code = Status::Success, std::wstring message = {})
    {
        owner_.progress_.postMessage(
            {.kind = TaskKind::Download, .type = type, .code = code, .message = std::move(message)});
    }

    [[noreturn]] void stop()
    {
        kLog.debug(L"Stopping manifest download as cancel received.");
        download_.cancel();
        throw JV::EException();
    }

    [[noreturn]] void fail(Status code, const PDMErrorInfo& error) const
    {
        if (code == Status::Success)
            code = Status::DownloadFailed;
        if (code == Status::BadDownloadManifest)
            code = unsound_;
        kLog.fatal(L"Fatal Error '%d' occurred while download", code);
        throw JV::CException(FelkoHelperUtils::describeDownloadError(error), code);
    }

    AppManifestDownloader& owner_;
    PDMInstance& download_;
    const Retries retries_;
    const Status unsound_;

    PDMStatus lastStatus_ = PDMStatus::Running;
    ForcedRetries forcedRetries_;
};

std::optional<std::wstring> AppManifestDownloader::fetchCatalogue(const std::wstring& url,
                                                                  const std::set<std::wstring>& channels,
                                                                  const JVProperty& settings, CatalogueMethod method)
{
    std::wstring query = url.empty() ? serviceUrlDefaults().dqxProductURL : url;
    if (!contains(query, L"?"))
        query += L'?';
    for (const std::wstring& channel : channels)
        query += queryPair(L"&channel", channel);
    if (OSUtils::IsArm64())
        query += L"&platform=winarm64";
    query += L"&platform=win32&platform=win64&payload=true&productType=Desktop&_type=xml";

    kLog.info(L"Going to fetch the dqx from url %s", query);
    return postCatalogueRequest(query, settings, method);
}

std::optional<std::wstring>
AppManifestDownloader::postCatalogueRequest(const std::wstring& url, const JVProperty& settings, CatalogueMethod method)
{
    kLog.info(L"Fetching products data from %s", url);
    std::optional<HttpRequest> request = requestForUrl(url);
    if (!request) {
        kLog.error(L"The port of %s cannot be used", url);
        return std::nullopt;
    }
    request->method = method == CatalogueMethod::Get ? L"GET" : L"POST";
    request->timeoutSeconds = kCatalogueTimeoutSeconds;
    request->compression = true;

    addServiceHeaders(request->headers, settings);
    request->headers[L"x-zerva-app-version"] = Settings::kLibraryVersion;
    request->headers[L"Content-Type"] = L"application/json";
    // The user's token never travels in the clear.
    const bool isSecure = request->port == 0 || request->port == HttpRequest::kSecurePort;
    if (const std::wstring& token = settings.getProperty(L"userAuthenticationToken"); isSecure && !token.empty())
        request->headers[L"Authorization"] = L"Bearer " + token;
    if (!checkHeaderValues(request->headers))
        return std::nullopt;

    HTTPConnector connector;
    connector.setProxyCredentials(settings.getProperty(L"ProxyUserName"), settings.getProperty(L"ProxyPassword"));
    HttpHeaders responseHeaders;
    std::wstring response;
    if (const auto result = connector.HttpSend(*request, responseHeaders, response);
        result != HttpSendResult::Success) {
        kLog.error(L"Failed  DQX xml from v5 Error code: %d", result);
        return std::nullopt;
    }
    return response;
}

DownloadedManifest AppManifestDownloader::downloadApplicationJson(const std::wstring& sapCode,
                                                                  const std::wstring& version,
                                                                  const std::wstring& folder,
                                                                  const JVProperty& settings)
{
    if (folder.empty() || sapCode.empty() || version.empty()) {
        kLog.fatal(L"Something is an empty string. This should not have happened");
        throw JV::CException(Status::DownloadFailed);
    }
    const std::wstring& platform = settings.getProperty(L"Platform");
    const std::wstring& buildGuid = settings.getProperty(L"BuildGuid");
    const std::wstring& buildVersion = settings.getProperty(L"BuildVersion");

    std::wstring url;
    HttpHeaders headers;
    if (const std::wstring& updateServer = settings.getProperty(L"VolqaPackageServiceURL"); !updateServer.empty()) {
        url = joinStrings({updateServer, encodeUrlValue(sapCode), encodeUrlValue(version), encodeUrlValue(platform),
                           kApplicationJson},
                          L"/");
    } else if (!buildGuid.empty()) {
        url = settings.getProperty(L"PackageServiceURLV3");
        headers[L"x-zerva-build-guid"] = buildGuid;
    } else {
        url = settings.getProperty(L"PackageServiceURL");
    }

    url += queryPair(L"?name", sapCode) + queryPair(L"&version", version);
    url += platform.empty() ? L"&platform=win64&platform=win32" : queryPair(L"&platform", platform);
    if (!buildVersion.empty())
        url += queryPair(L"&build", buildVersion);

    const std::wstring target = FileUtils::JoinPath(folder, kApplicationJson);
    if (FileUtils::PathExists(target))
        FileUtils::DeleteFileAtPath(target, false);
    download({url, folder, kApplicationJson, Retries::Allowed, Status::BadMetadata}, settings, std::move(headers));
    return {url, StringUtils::ToString(fileSize(openForReading(target)).value_or(0))};
}

void AppManifestDownloader::downloadManifestFile(const std::wstring& url, const std::wstring& folder,
                                                 const std::wstring& fileName, const JVProperty& settings)
{
    download({url, folder, fileName, Retries::None, Status::BadDownloadManifest}, settings, {});
}

void AppManifestDownloader::download(const Document& document, const JVProperty& settings, HttpHeaders headers)
{
    addServiceHeaders(headers, settings);
    if (!checkHeaderValues(headers))
        throw JV::CException(Status::DownloadFailed);

    const PDMInputStruct request{.workflowType = PDMWorkflowType::SingleFile,
                                 .initiatorURL = document.url,
                                 .operationLocation = document.folder,
                                 .targetFileName = document.fileName,
                                 .validateAssetSignature = false,
                                 .preferences = {.proxyUser = settings.getProperty(L"ProxyUserName"),
                                                 .proxyPassword = settings.getProperty(L"ProxyPassword"),
                                                 .singleStream = true,
                                                 .largestStream = kLargestDocument,
                                                 .extraHeaders = {headers.begin(), headers.end()}}};

    const std::unique_ptr<PDMInstance> instance = create();
    if (instance->init(request) != PDMResult::Success) {
        kLog.fatal(L"Error in initializing PDM for download of file %s", document.url);
        throw JV::CException(Status::DownloadFailed);
    }
    if (instance->startWorkflow() != PDMResult::Success) {
        kLog.fatal(L"Error in startWorkflow in PDM for download of file %s", document.url);
        throw JV::CException(Status::DownloadFailed);
    }
    Watch(*this, *instance, document.retries, document.unsound).untilComplete();
}
