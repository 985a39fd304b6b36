#include "download/engine/DownloadSettings.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/engine/EngineLog.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t kMaxClassicThreadCount = 15;
constexpr std::uint32_t kDefaultAdaptiveThreadCount = 40;
constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

struct UrlPieces {
    std::wstring_view scheme;
    std::wstring_view authority;
    std::wstring_view path;
};

UrlPieces splitUrl(std::wstring_view url)
{
    constexpr std::wstring_view kSchemeEnd = L"://";
    UrlPieces pieces;
    if (const std::size_t end = url.find(kSchemeEnd); end != std::wstring_view::npos) {
        pieces.scheme = url.substr(0, end);
        url.remove_prefix(end + kSchemeEnd.size());
    }
    const std::size_t slash = url.find(L'/');
    pieces.authority = url.substr(0, slash);
    if (slash != std::wstring_view::npos)
        pieces.path = url.substr(slash + 1);
    return pieces;
}

/// A line break would let a value from the request add headers of its own.
bool breaksTheLine(const std::pair<const std::wstring, std::wstring>& header)
{
    return (header.first + header.second).find_first_of(L"\r\n") != std::wstring::npos;
}

std::uint32_t chooseSegmentSize(std::uint32_t wanted)
{
    const std::uint32_t size = effectiveSegmentSize(wanted);
    if (wanted < size) {
        engineLog().trace(
            L"preference segment size (%d) is less than the minimum value and hence setting the minimum value (%d) now",
            wanted, size);
    } else if (wanted > size) {
        engineLog().trace(
            L"preference segment size (%d) is more than the maximum value and hence setting the maximum value (%d) now",
            wanted, size);
    }
    return size;
}

std::uint32_t chooseThreadCount(const DLEPreferences& wanted, std::uint32_t current)
{
    const auto wantedUpTo = [&](std::uint32_t limit, std::uint32_t otherwise) {
        return wanted.threadCount >= 1 && wanted.threadCount <= limit ? wanted.threadCount : otherwise;
    };
    if (!wanted.newAdaptiveAlgorithm)
        return wantedUpTo(kMaxClassicThreadCount, current);
    engineLog().info(L"Using New Adaptive Algorithm");
    return wantedUpTo(kMaxThreadCount, kDefaultAdaptiveThreadCount);
}

const std::wstring& textOr(const std::wstring& text, const std::wstring& otherwise)
{
    return text.empty() ? otherwise : text;
}

} // namespace

bool DownloadSettings::setInput(const DLEInputStruct& input)
{
    if (!applyPreferences(input.preferences) || !parseServerPath(input.serverfullpath))
        return false;
    parseHeadCallPath(input.serverfullpathForHeadCall);

    fileName = textOr(input.targetFileName, objectPath.substr(objectPath.rfind(L'/') + 1));
    if (fileName.empty()) {
        engineLog().trace(
            L"target file name is not specified and no file name is detected in the url passed to ZOR - %s",
            input.serverfullpath);
        return false;
    }
    folderPrefix = input.targetFolder.empty() ? L"" : input.targetFolder + L'\\';
    serverFullPath = input.serverfullpath;
    writeResumeData = input.writeResumeData;
    adaptiveThreadControl = input.adaptiveThreadControl;
    bypassAutoProxy = input.bypassAutoProxy;
    declaredSize = input.declaredSize;
    userAgent = textOr(input.userAgent, L"Quarrendel");
    referer = textOr(input.referer, L"Zerva.referer");
    return true;
}

bool DownloadSettings::applyPreferences(const DLEPreferences& wanted)
{
    if (std::ranges::any_of(wanted.extraHeaders, breaksTheLine)) {
        engineLog().error(L"A request header holds a line break");
        return false;
    }

    DLEPreferences merged = wanted;
    merged.segmentSize = chooseSegmentSize(wanted.segmentSize);
    merged.threadCount = chooseThreadCount(wanted, preferences.threadCount);
    merged.proxyUser = textOr(wanted.proxyUser, preferences.proxyUser);
    merged.proxyPassword = textOr(wanted.proxyPassword, preferences.proxyPassword);
    merged.compressionHeader = preferences.compressionHeader;
    if (!wanted.replaceHeaders)
        merged.extraHeaders.merge(preferences.extraHeaders);
    preferences = std::move(merged);
    return true;
}

std::wstring DownloadSettings::headerBlock() const
{
    std::wstring block;
    for (const auto& [name, value] : preferences.extraHeaders)
        block += concat(name, L":", value, L"\r\n");
    if (acceptGzip)
        block += L"Accept-Encoding:gzip\r\n";
    return block;
}

bool DownloadSettings::parseServerPath(const std::wstring& url)
{
    if (url.empty()) {
        engineLog().error(L"ERROR: serverfullpath is empty in input structure of DLE");
        return false;
    }
    const UrlPieces pieces = splitUrl(url);
    const std::size_t colon = pieces.authority.rfind(L':');
    host = pieces.authority.substr(0, colon);
    objectPath = pieces.path;
    secure = equalsNoCase(pieces.scheme, L"https");
    port = secure ? kHttpsPort : kHttpPort;
    if (colon == std::wstring_view::npos || colon + 1 == pieces.authority.size())
        return true;

    const std::int64_t number = StringUtils::DecimalToNumber(pieces.authority.substr(colon + 1));
    port = static_cast<std::uint16_t>(number);
    return std::in_range<std::uint16_t>(number);
}

void DownloadSettings::parseHeadCallPath(const std::wstring& url)
{
    engineLog().info(L"INFO: serverfullpathForHeadCall is %s in input structure of DLE",
                     url.empty() ? L"empty" : L"set");
    headObjectPath = textOr(std::wstring(splitUrl(url).path), objectPath);
}
