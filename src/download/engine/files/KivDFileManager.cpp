#include "download/engine/files/KivDFileManager.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/engine/EngineLog.h"
#include "download/engine/files/DownloadFiles.h"

#include <array>

namespace {

constexpr std::string_view kMagic = "Zerva_Download_001";
constexpr std::size_t kCounterSize = 21;

constexpr std::wstring_view kBlockStart = L"<headers>";
constexpr std::wstring_view kBlockEnd = L"</headers>";
constexpr std::wstring_view kItemStart = L"@START@";
constexpr std::wstring_view kItemEnd = L"@END@";
constexpr std::wstring_view kSeparator = L"{|}";

std::uint64_t counterOffset(std::uint64_t index)
{
    return kMagic.size() + kCounterSize * index;
}

/// What stands between the first of each mark. `text` keeps what follows.
std::optional<std::wstring_view> takeBetween(std::wstring_view& text, std::wstring_view start, std::wstring_view end)
{
    const std::size_t opening = text.find(start);
    const std::size_t closing = text.find(end);
    if (opening == std::wstring_view::npos || closing == std::wstring_view::npos || opening + start.size() > closing)
        return std::nullopt;
    const std::wstring_view inside = text.substr(0, closing).substr(opening + start.size());
    text.remove_prefix(closing + end.size());
    return inside;
}

std::optional<KivDHeaders> parseKivDHeaders(std::wstring_view text)
{
    auto block = takeBetween(text, kBlockStart, kBlockEnd);
    if (!block) {
        engineLog().warn(L"header xml is malformed.");
        return std::nullopt;
    }
    KivDHeaders headers;
    while (const auto item = takeBetween(*block, kItemStart, kItemEnd)) {
        if (const std::size_t split = item->find(kSeparator); split != std::wstring_view::npos)
            headers[std::wstring(item->substr(0, split))] = item->substr(split + kSeparator.size());
    }
    return headers;
}

std::string formatKivDHeaders(const KivDHeaders& headers)
{
    std::wstring items;
    for (const auto& [key, value] : headers)
        items += concat(kItemStart, key, kSeparator, value, kItemEnd);
    return toUTF8String(concat(kBlockStart, items, kBlockEnd));
}

} // namespace

bool KivDFileManager::init(const std::wstring& path)
{
    path_ = path;
    if (file_.init(path))
        return true;
    engineLog().error(L"Failed to initialize the kivd file");
    return false;
}

void KivDFileManager::create(const std::wstring& path, const KivDHeaders& headers, std::uint32_t fullSegments)
{
    remove();
    if (!createDownloadFile(path)) {
        engineLog().error(L"failed to create a file (%s) on local disk.", path);
        return;
    }
    if (!init(path)) {
        engineLog().error(L"failed to init kivd file in write mode.");
        return;
    }
    // The first counter will overwrite the line feed.
    if (!file_.writeAtOffset(0, std::string(kMagic) + '\n'))
        engineLog().error(L"Failed to write the meta information in the kivd file");
    if (!file_.writeAtOffset(counterOffset(std::uint64_t{fullSegments} + 1), formatKivDHeaders(headers)))
        engineLog().error(L"Failed to write the kivd headers in the file");
}

bool KivDFileManager::remove()
{
    close();
    return path_.empty() || deleteDownloadFile(path_);
}

bool KivDFileManager::isValidKivDFile()
{
    std::string magic(kMagic.size(), '\0');
    return file_.readAtOffset(0, magic) && magic == kMagic;
}

std::optional<KivDHeaders> KivDFileManager::readKivDMetaInfo()
{
    const auto bytes = file_.readWholeFile();
    if (!bytes)
        return std::nullopt;
    return parseKivDHeaders(fromUTF8String(std::string_view(*bytes).substr(std::min(bytes->find('<'), bytes->size()))));
}

void KivDFileManager::writeSegmentCounter(std::uint32_t index, std::uint32_t bytes)
{
    if (!file_.isOpen())
        return;
    const std::string digits = std::to_string(bytes) + '\n';
    file_.writeAtOffset(counterOffset(index), std::string(kCounterSize - digits.size(), ' ') + digits);
}

std::uint64_t KivDFileManager::readSegmentCounter(std::uint32_t index)
{
    std::array<char, kCounterSize> record{};
    if (!file_.readAtOffset(counterOffset(index), record))
        return 0;
    return static_cast<std::uint64_t>(StringUtils::DecimalToNumber(std::wstring(record.begin(), record.end())));
}
