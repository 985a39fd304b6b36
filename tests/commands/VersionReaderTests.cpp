#include "commands/assets/AssetVersion.h"
#include "commands/assets/FontFile.h"
#include "core/text/Strings.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <random>

using namespace test;
using namespace testing;
using namespace std::string_literals;

namespace {

using Reader = std::optional<AssetVersion> (*)(const std::wstring&);
constexpr std::nullopt_t kUnreadable = std::nullopt;

std::string words(std::initializer_list<std::size_t> numbers)
{
    std::string bytes;
    for (const std::size_t number : numbers)
        bytes += {static_cast<char>(number >> 8), static_cast<char>(number)};
    return bytes;
}

/// A font of two tables. The second one's record may lie about where it is.
std::string font(std::string_view tag, const std::string& table, std::size_t offset = 44, std::size_t statedOffset = 0,
                 std::size_t statedLength = 0)
{
    const std::size_t at = statedOffset ? statedOffset : offset;
    const std::size_t length = statedLength ? statedLength : table.size();
    std::string bytes = "OTTO" + words({2, 0, 0, 0}) + "cmap" + std::string(12, '\1');
    bytes += std::string(tag) + words({0, 0, at >> 16, at, length >> 16, length});
    bytes.resize(offset);
    return bytes + table;
}

std::string head(std::size_t whole, std::size_t fraction)
{
    return words({1, 0, whole, fraction}) + std::string(46, '\0');
}

struct NameRecord {
    std::size_t platform, language, id;
    wchar_t letter;
};

std::string names(std::initializer_list<NameRecord> records, std::size_t format = 0)
{
    std::string table = words({format, records.size(), 6 + 12 * records.size()});
    std::string storage;
    for (const auto& [platform, language, id, letter] : records) {
        table += words({platform, 1, language, id, 2, storage.size()});
        storage += words({letter});
    }
    return table + storage;
}

std::string profile(std::size_t seconds)
{
    return std::string(24, '\0') + words({2015, 3, 4, 10, 20, seconds});
}

std::string icu(std::string_view format)
{
    return std::string(12, '\0') + std::string(format) + "\6\2\0\0\2\1\0\xFF."s;
}

TEST(VersionReaders, ReadEachKindOfFile)
{
    const struct {
        Reader read;
        std::string content;
        std::optional<AssetVersion> version;
        const wchar_t* name = L"file.ICM";
    } cases[] = {
        {readFontVersion, font("head", head(1, 0x8000)), AssetVersion{1, 500}},
        {readFontVersion, font("head", head(2, 0x1999), 9000), AssetVersion{2, 100}},
        {readFontVersion, font("head", head(3, 0xFFFF), 44, 0, 0x10036), AssetVersion{3, 1000}},
        {readFontVersion, font("head", head(1, 0), 9000).substr(0, 9053), kUnreadable},
        {readFontVersion, font("head", head(1, 0), 44, 0xFFFFFFFC), kUnreadable},
        {readFontVersion, font("head", head(1, 0), 44, 100), kUnreadable},
        {readFontVersion, font("glyf", head(1, 0)), kUnreadable},
        {readFontVersion, "wOFF" + font("head", head(1, 0)).substr(4), kUnreadable},

        {readColorProfileVersion, profile(58), AssetVersion{2015, 3, 4, 620}},
        {readColorProfileVersion, profile(59), AssetVersion{2015, 3, 4, 621}, L"folder.Pf\\file"},
        {readColorProfileVersion, profile(0), kUnreadable, L"file.ic"},
        {readColorProfileVersion, profile(0).substr(0, 35), kUnreadable},

        {readIcuDataVersion, icu("cnvt"), AssetVersion{6200, 2355}},
        {readIcuDataVersion, icu("CmnD"), AssetVersion{6200, 2355}},
        {readIcuDataVersion, icu("ResB"), kUnreadable},
        {readIcuDataVersion, icu("cnvt").substr(0, 24), kUnreadable},

        {readJsxVersion, "// @@@BUILDINFO@@@ Tool.jsx 12.3.4.56", AssetVersion{12, 3, 4, 56}},
        {readJsxVersion, "// @@@BUILDINFO@@@ 99999999999.0.0.0\n", AssetVersion{2147483647}},
        {readJsxVersion, "// @@@BUILDINFO@@@ 1.2.3\n", kUnreadable},
        {readJsxVersion, std::string(1024, ' ') + "@@@BUILDINFO@@@ 1.2.3.4\n", kUnreadable},

        {readUnicodeMapVersion, "\0\xFF##Zerva File Version: 3.1\n"s, AssetVersion{3, 1}},
        {readUnicodeMapVersion, "##zerva file version: 3.1\n", kUnreadable},

        {readFontDatabaseVersion, "version=7.0.2\nZerva Type Font Name Database", AssetVersion{7, 0, 2}},
        {readFontDatabaseVersion, "version=7.0.2\n", kUnreadable},

        {readCMapVersion, "/CMapVersion\t1.002 def\nbegincmap", AssetVersion{1, 2}},
        {readCMapVersion, "/CMapVersion 1.002 def\n", kUnreadable},

        {readResourceVersion, "MZ", kUnreadable},
    };
    const TempFolder folder;
    for (const auto& [read, content, version, name] : cases)
        EXPECT_EQ(read(writeFile(folder / name, content)), version) << PrintToString(content.substr(0, 60));

    EXPECT_THAT(readResourceVersion(L"C:\\Windows\\System32\\kernel32.dll"), Optional(ElementsAre(10, 0, Gt(0), _, 0)));
}

TEST(VersionReaders, AFontIsNamedInEnglishOrElseInItsLastLanguage)
{
    const std::string german = names({{3, 1031, 4, L'\u00DF'}});
    const std::pair<std::string, std::optional<std::wstring>> cases[] = {
        {font("name", names({{1, 1033, 4, 'a'}, {3, 1033, 1, 'b'}, {3, 1033, 4, 'c'}, {3, 1031, 4, 'd'}})), L"c"},
        {font("name", names({{3, 1031, 4, 'a'}, {3, 1041, 4, L'\u65E5'}}), 9000), L"\u65E5"},
        {font("name", names({{3, 1033, 1, 'a'}})), kUnreadable},
        {font("name", names({{3, 1033, 4, 'a'}}, 1)), kUnreadable},
        {font("name", german.substr(0, german.size() - 1)), kUnreadable},
        {font("name", german, 44, 0xFFFFFFF0, 0x20), kUnreadable},
        {font("name", german, 44, 0, 0xFFFFFFFF), kUnreadable},
    };
    const TempFolder folder;
    for (const auto& [content, name] : cases)
        EXPECT_EQ(readFontFullName(writeFile(folder / L"font", content)), name) << PrintToString(content.substr(0, 80));
}

/// The test build traps every read out of bounds.
TEST(VersionReaders, CutAndDamagedFilesNeverCrashAReader)
{
    const TempFolder folder;
    const auto readAsEverything = [&](const std::string& content) {
        const std::wstring path = writeFile(folder / L"file.icc", content);
        for (const Reader read : {readFontVersion, readColorProfileVersion, readIcuDataVersion, readJsxVersion,
                                  readUnicodeMapVersion, readFontDatabaseVersion, readCMapVersion})
            read(path);
        readFontFullName(path);
    };

    std::mt19937 random(1);
    for (const std::string& sound :
         {font("head", head(1, 0)), font("name", names({{3, 1031, 4, 'a'}, {3, 1033, 4, 'b'}})), profile(0),
          icu("cnvt")}) {
        for (std::size_t size = 0; size < sound.size(); ++size) {
            readAsEverything(sound.substr(0, size));
            std::string damaged = sound;
            damaged[size] = '\xFF';
            damaged[random() % sound.size()] = static_cast<char>(random());
            readAsEverything(damaged);
        }
    }
    for (unsigned seed = 0; seed < 20; ++seed)
        readAsEverything("true@@@BUILDINFO@@@ Zerva Font begincmap" + randomBytes(9000, seed));
}

} // namespace
