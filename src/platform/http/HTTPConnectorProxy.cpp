#include "platform/http/HTTPConnector.h"

#include "core/text/Strings.h"
#include "platform/http/HttpRequestContext.h"
#include "platform/http/ProxyDiscovery.h"
#include "platform/process/ProcessIdentity.h"

namespace {

constexpr std::size_t kMaxProxyLength = 255;

bool isUsable(std::wstring_view proxy)
{
    return !proxy.empty() && proxy.size() <= kMaxProxyLength;
}

/// The first look-up that succeeds decides, even when it finds that no proxy is needed.
std::optional<ProxyAnswer> lookUpProxy(const std::wstring& url, const UserProxySettings& settings,
                                       const DiscoveryBounds& bounds, const LogChannel& log)
{
    const auto logged = [&log](std::optional<ProxyAnswer> answer) {
        if (!answer)
            log.warn(L"GetIEProxyInfo - Failed to get proxy for the url, error:%d", GetLastError());
        return answer;
    };

    std::optional<ProxyAnswer> answer;
    if (settings.autoDetect) {
        log.info(L"Proxy detected: WPAD");
        answer = logged(discoverProxy(url, L"", bounds));
    }
    if (!answer && !settings.scriptUrl.empty()) {
        log.info(L"Proxy detected: PAC");
        answer = logged(discoverProxy(url, settings.scriptUrl, bounds));
    }
    return answer;
}

/// From "host:80" or from a list such as "http=a:80;https=b:81", whose later entries stay attached. Empty for none.
std::wstring secureProxyOf(std::wstring_view setting)
{
    constexpr std::wstring_view kSecureEntry = L"https=";
    constexpr std::wstring_view kSchemeEnd = L"://";

    if (const std::size_t entry = setting.find(kSecureEntry); entry != setting.npos)
        setting.remove_prefix(entry + kSecureEntry.size());
    else if (contains(setting, L"="))
        return {};

    const auto skipBlanks = [&setting] {
        setting.remove_prefix(std::min(setting.find_first_not_of(L' '), setting.size()));
    };
    skipBlanks();
    if (const std::size_t scheme = setting.find(kSchemeEnd); scheme < setting.find_first_of(L"; "))
        setting.remove_prefix(scheme + kSchemeEnd.size());
    skipBlanks();

    return isUsable(setting) && !setting.starts_with(L':') ? std::wstring(setting) : std::wstring();
}

} // namespace

std::optional<std::wstring> HTTPConnector::GetIEProxyInfo(const std::wstring& url, yova::AbstractLogger* logger,
                                                          const DiscoveryBounds& bounds)
{
    const LogChannel log = kHttpLog.through(logger);
    const ProcessUtils::ExplorerContext asSignedInUser(logger);

    std::optional<UserProxySettings> settings = readUserProxySettings();
    if (!settings) {
        log.warn(L"GetIEProxyInfo - Failed to get proxy setting for current user :%d", GetLastError());
        settings.emplace();
    }
    if (url.empty())
        return std::nullopt;

    const bool hasScheme = url.starts_with(L"http://") || url.starts_with(L"https://");
    if (const auto answer = lookUpProxy(hasScheme ? url : L"https://" + url, *settings, bounds, log)) {
        if (!isUsable(answer->proxy))
            return std::nullopt;
        log.info(L"Proxy Url: %s", answer->proxy);
        return answer->proxy;
    }

    if (settings->proxy.empty()) {
        log.info(L"No default proxy present on the user machine");
        return std::nullopt;
    }
    log.info(L"Proxy detected: Direct");
    const std::wstring proxy = secureProxyOf(settings->proxy);
    log.info(L"Proxy Url: %s", proxy);
    return proxy.empty() ? std::nullopt : std::optional(proxy);
}
