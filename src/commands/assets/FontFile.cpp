#include "commands/assets/FontFile.h"

#include "commands/assets/FileSample.h"

#include <algorithm>

using namespace std::string_view_literals;

namespace {

/// Holds the table directory, and often the tables too.
constexpr std::uint64_t kSampleSize = 8192;

struct Table {
    std::uint64_t offset;
    std::uint64_t length;

    std::uint64_t end() const noexcept { return offset + length; }
};

std::optional<Table> findTable(const FileSample& font, std::string_view tag)
{
    constexpr std::string_view kSignatures[] = {"\0\1\0\0"sv, "OTTO", "true", "typ1", "mor0"};
    if (std::ranges::find(kSignatures, font.slice(0, 4)) == std::end(kSignatures))
        return std::nullopt;

    enum Directory { kTableCount = 4, kFirstRecord = 12 };
    enum Record { kOffset = 8, kLength = 12, kRecordSize = 16 };
    std::uint64_t record = kFirstRecord;
    for (int left = font.u16(kTableCount); left > 0 && font.holds(record, kRecordSize); --left, record += kRecordSize) {
        if (font.slice(record, tag.size()) == tag) {
            const Table table{font.u32(record + kOffset), font.u32(record + kLength)};
            return table.offset != 0 ? std::optional(table) : std::nullopt;
        }
    }
    return std::nullopt;
}

/// False when the file ends first.
bool extendSample(FileSample& font, const std::wstring& path, std::uint64_t size)
{
    if (!font.holds(0, size))
        font = FileSample(path, size);
    return font.holds(0, size);
}

/// Where the text of the full name is.
std::optional<Table> findFullName(const FileSample& font, const Table& names)
{
    enum Header { kFormat = 0, kRecordCount = 2, kStorage = 4, kHeaderSize = 6 };
    enum Record { kPlatform = 0, kLanguage = 4, kNameId = 6, kLength = 8, kOffset = 10, kRecordSize = 12 };
    constexpr std::uint16_t kWindows = 3;
    constexpr std::uint16_t kFullName = 4;
    constexpr std::uint16_t kUsEnglish = 1033;

    if (!font.holds(names.offset, kHeaderSize) || font.u16(names.offset + kFormat) != 0)
        return std::nullopt;

    const std::uint64_t storage = names.offset + font.u16(names.offset + kStorage);
    std::optional<Table> text;
    std::uint64_t record = names.offset + kHeaderSize;
    for (int left = font.u16(names.offset + kRecordCount); left > 0; --left, record += kRecordSize) {
        if (!font.holds(record, kRecordSize))
            return std::nullopt;
        if (font.u16(record + kPlatform) != kWindows || font.u16(record + kNameId) != kFullName)
            continue;
        text = Table{storage + font.u16(record + kOffset), font.u16(record + kLength)};
        if (font.u16(record + kLanguage) == kUsEnglish)
            break;
    }
    return text;
}

} // namespace

std::optional<AssetVersion> readFontVersion(const std::wstring& path)
{
    FileSample font(path, kSampleSize);
    const auto head = findTable(font, "head");
    if (!head)
        return std::nullopt;

    // The table is 54 bytes long, so the upper half of its stated length is not believed.
    const std::uint64_t end = head->offset + (head->length & 0xFFFF);
    enum Head { kWhole = 4, kFraction = 6, kRevisionEnd = 8 };
    if ((end > kSampleSize && !extendSample(font, path, end)) || !font.holds(head->offset, kRevisionEnd))
        return std::nullopt;

    const float thousandths = font.u16(head->offset + kFraction) * 1000.0F / 65536.0F;
    return AssetVersion{font.u16(head->offset + kWhole), static_cast<std::int32_t>(thousandths + 0.5)};
}

std::optional<std::wstring> readFontFullName(const std::wstring& path)
{
    FileSample font(path, kSampleSize);
    const auto names = findTable(font, "name");
    if (!names || !extendSample(font, path, names->end()))
        return std::nullopt;

    const auto text = findFullName(font, *names);
    if (!text || !font.holds(text->offset, text->length))
        return std::nullopt;

    std::wstring name;
    for (std::uint64_t unit = text->offset; unit + 2 <= text->end(); unit += 2)
        name += static_cast<wchar_t>(font.u16(unit));
    return name;
}
