#include "core/Win32.h"
#include "core/text/Gzip.h"
#include "core/text/Regex.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "support/Gzip.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

TEST(Text, SplitsKeepingEmptyPieces)
{
    EXPECT_THAT(splitString(L"", L","), IsEmpty());
    EXPECT_THAT(splitString(L",a,,b,", L","), ElementsAre(L"", L"a", L"", L"b", L""));
    EXPECT_THAT(StringUtils::SplitUTF8("a#@#b", "#@#"), ElementsAre("a", "b"));
    EXPECT_THAT(splitStringByAny(L"C:\\a/b\\c", {L"\\", L"/"}), ElementsAre(L"C:", L"a/b", L"c"));
    EXPECT_THAT(splitStringByAny(L"a\\b/c\\", {L"\\", L"/"}), ElementsAre(L"a", L"b", L"c"));
    EXPECT_EQ(replaceAll(L"aXXbX", L"X", L"XX"), L"aXXXXbXX");
}

TEST(Text, ReadsNumbersWithoutWrapping)
{
    const std::pair<const wchar_t*, std::int64_t> cases[] = {
        {L"", 0},
        {L"0x1F", 31},
        {L"0X", 0},
        {L"12abc", 12},
        {L" +7", 7},
        {L"-5", -5},
        {L"5000000000", 5'000'000'000},
        {L"99999999999999999999", INT64_MAX},
        {L"-99999999999999999999", INT64_MIN},
        {L"0xFFFFFFFFFFFFFFFFF", INT64_MAX},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(StringUtils::StringToNumber(text), number) << text;
    EXPECT_EQ(StringUtils::StringToSize(L"-1"), 0u);

    EXPECT_THAT(parseVersionParts(L"1.2.3.4.5.6"), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_THAT(parseVersionParts(L"1..3", {9, 9, 9, 9, 9}), ElementsAre(1, 0, 3, 9, 9));
}

TEST(Text, ConvertsBetweenUtf8AndUtf16)
{
    EXPECT_EQ(toUTF8String(L"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fromUTF8String("\xE2\x82\xAC\xF0\x9F\x98\x80"), L"\u20AC\U0001F600");
    EXPECT_EQ(fromUTF8String("a\xFF\0b"s), L"a\uFFFD");
}

TEST(Text, FormatsAndCopiesWithinBounds)
{
    EXPECT_EQ(StringUtils::FormatString(L"%s %S %d %lld 100%%", std::wstring_view(L"wide!", 4), "narrow"s, -1, -1),
              L"wide narrow -1 -1 100%");

    wchar_t buffer[4];
    StringUtils::StrCpy(buffer, L"abcdef");
    EXPECT_STREQ(buffer, L"abc");

    EXPECT_EQ(StringUtils::GetErrorString(ERROR_SUCCESS), L"Error 0 ");
    EXPECT_EQ(StringUtils::GetErrorString(ERROR_ACCESS_DENIED), L"Error 5 Access denied.");
    EXPECT_TRUE(
        regexSearchNoCase(LR"(^\{(?-i)[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$)", StringUtils::CreateGUIDString()));
}

TEST(Text, RegularExpressionsIgnoreCaseAndNeverThrow)
{
    EXPECT_TRUE(regexSearchNoCase(L"\\.ICM", L"C:\\a.icm.bak"));
    EXPECT_EQ(regexReplaceNoCase(L"(a)B", L"xAb\u00E9ab", L"<$1>"), L"x<A>\u00E9<a>");

    EXPECT_FALSE(regexSearchNoCase(L"(", L"("));
    EXPECT_EQ(regexReplaceNoCase(L"(", L"text", L""), L"");
    EXPECT_FALSE(regexSearchNoCase(L"(a*)*b", std::wstring(200, L'a')));
}

TEST(Text, InflatesOnlyWholeGzipData)
{
    const std::string gzip = "\x1F\x8B\x08\0\0\0\0\0\0\x03\xCB\x48\xCD\xC9\xC9\x07\0\x86\xA6\x10\x36\x05\0\0\0"s;
    const std::string zlib = "\x78\x9C\xCB\x48\xCD\xC9\xC9\x07\0\x06\x2C\x02\x15"s;
    std::string wrongChecksum = gzip;
    wrongChecksum[gzip.size() - 5] ^= 1;

    EXPECT_EQ(gunzipString(gzip + "trailing"), "hello");
    EXPECT_EQ(gunzipString(""), "");
    using Bounded = std::variant<std::string, GunzipFailure>;
    for (const std::string& bad : {gzip.substr(0, gzip.size() - 1), zlib, wrongChecksum, "x"s}) {
        EXPECT_EQ(gunzipString(bad), std::nullopt);
        EXPECT_EQ(gunzipAtMost(bad, 100), Bounded(GunzipFailure::Damaged));
    }

    EXPECT_EQ(gunzipAtMost(gzip, 5), Bounded("hello"));
    EXPECT_EQ(gunzipAtMost(gzip, 4), Bounded(GunzipFailure::TooLarge));
    // The bound holds within a block as well as across blocks.
    const std::string large = test::gzipOf(std::string(200'001, 'x'));
    EXPECT_EQ(gunzipAtMost(large, 200'001), Bounded(std::string(200'001, 'x')));
    EXPECT_EQ(gunzipAtMost(large, 200'000), Bounded(GunzipFailure::TooLarge));
    EXPECT_EQ(gunzipAtMost(large, 1000), Bounded(GunzipFailure::TooLarge));

    // Piece by piece, a byte in and a byte out at a time, and nothing after the member.
    for (const std::string& bytes : {gzip + "trailing", wrongChecksum}) {
        GzipStream stream;
        std::string out;
        std::string_view rest = bytes;
        while (!rest.empty() && !stream.hasEnded() && !stream.isDamaged()) {
            char byte = 0;
            const GzipStream::Step step = stream.inflate(rest.substr(0, 1), {&byte, 1});
            out.append(&byte, step.produced);
            rest.remove_prefix(step.consumed);
        }
        EXPECT_EQ(stream.hasEnded(), bytes != wrongChecksum);
        EXPECT_EQ(stream.isDamaged(), bytes == wrongChecksum);
        EXPECT_EQ(out, "hello");
        EXPECT_EQ(stream.inflate(rest, {&out[0], 1}).consumed, 0U);
    }
}
