#include "commands/assets/AssetVersion.h"

#include "commands/assets/FileSample.h"
#include "core/text/Regex.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::int64_t kGreatestField = std::numeric_limits<std::int32_t>::max();

/// The pattern's groups are the version's fields.
std::optional<AssetVersion> searchVersion(const FileSample& sample, std::string_view pattern)
{
    const auto groups = regexSearchGroups(pattern, sample.bytes(), LetterCase::Matters);
    if (!groups)
        return std::nullopt;

    AssetVersion version{};
    std::transform(groups->begin() + 1, groups->end(), version.begin(), [](const std::string& digits) {
        return static_cast<std::int32_t>(
            std::min(StringUtils::DecimalToNumber(fromUTF8String(digits)), kGreatestField));
    });
    return version;
}

/// The bytes 6, 2, 0, 0 read as 6200.
std::int32_t joinAsDigits(std::string_view bytes)
{
    std::int32_t number = 0;
    for (const char byte : bytes)
        number = number * 10 + static_cast<unsigned char>(byte);
    return number;
}

} // namespace

std::optional<AssetVersion> readColorProfileVersion(const std::wstring& path)
{
    if (!regexSearchNoCase(LR"(\.(icm|csf|icc|pf))", path))
        return std::nullopt;

    enum Offset { kYear = 24, kMonth = 26, kDay = 28, kHours = 30, kMinutes = 32, kSeconds = 34, kEnd = 36 };
    const FileSample header(path, kEnd);
    if (!header.holds(0, kEnd))
        return std::nullopt;
    const int minuteOfDay = header.u16(kHours) * 60 + header.u16(kMinutes) + (header.u16(kSeconds) + 1) / 60;
    return AssetVersion{header.u16(kYear), header.u16(kMonth), header.u16(kDay), minuteOfDay};
}

std::optional<AssetVersion> readIcuDataVersion(const std::wstring& path)
{
    enum Offset { kDataFormat = 12, kFormatVersion = 16, kDataVersion = 20, kFirstDataByte = 24 };
    const FileSample header(path, kFirstDataByte + 1);
    const std::string_view format = header.slice(kDataFormat, 4);
    if (!header.holds(kFirstDataByte, 1) || (format != "cnvt" && format != "CmnD"))
        return std::nullopt;
    return AssetVersion{joinAsDigits(header.slice(kFormatVersion, 4)), joinAsDigits(header.slice(kDataVersion, 4))};
}

std::optional<AssetVersion> readJsxVersion(const std::wstring& path)
{
    // The look-behind stops the greedy run from taking all but the last digit of the major number.
    return searchVersion(FileSample(path, 1 * kKiB), R"(@@@BUILDINFO@@@.+(?<!\d)(\d+)\.(\d+)\.(\d+)\.(\d+))");
}

std::optional<AssetVersion> readUnicodeMapVersion(const std::wstring& path)
{
    return searchVersion(FileSample(path, 4 * kKiB), R"(##Zerva File Version: (\d+)\.(\d+)\.?(\d*)\.?(\d*))");
}

std::optional<AssetVersion> readFontDatabaseVersion(const std::wstring& path)
{
    const FileSample sample(path, 2 * kKiB);
    if (!regexSearchGroups("Zerva.+Font.+Database", sample.bytes(), LetterCase::Matters))
        return std::nullopt;
    return searchVersion(sample, R"(version=(\d+)\.(\d+)\.?(\d*)\.?(\d*))");
}

std::optional<AssetVersion> readCMapVersion(const std::wstring& path)
{
    const FileSample sample(path, 8 * kKiB);
    if (sample.bytes().find("begincmap") == std::string_view::npos)
        return std::nullopt;
    return searchVersion(sample, R"(/CMapVersion[\s\t]+(\d+)\.(\d+)\.?(\d*)\.?(\d*)[\s\t]+def)");
}

std::optional<AssetVersion> readResourceVersion(const std::wstring& path)
{
    FileVersion fields{};
    if (!FileUtils::GetFileVersion(path, fields))
        return std::nullopt;
    AssetVersion version{};
    std::ranges::copy(fields, version.begin());
    return version;
}
