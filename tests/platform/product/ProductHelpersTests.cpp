#include "core/Settings.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/product/BackupFolders.h"
#include "platform/product/FeatureFlags.h"
#include "platform/product/SessionFiles.h"
#include "platform/system/SystemVersion.h"
#include "support/Signing.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using namespace FelkoHelperUtils;
using testing::ElementsAre;

namespace {

std::wstring features(std::wstring_view name, std::wstring_view state, std::wstring_view data = {})
{
    return concat(L"<feature-response><feature-entry id='other' state='ENABLED'/><feature-entry id=\"com.zerva.", name,
                  L"\" state='", state, L"'><data>", escapeXML(data), L"</data></feature-entry></feature-response>");
}

} // namespace

TEST(ProductHelpers, AFeatureIsOnOnlyForItsExactIdAndState)
{
    const FeatureId feature(L"f");
    EXPECT_EQ(getFeatureFlagData(features(L"f", L"ENABLED", L"8"), feature), L"8");
    EXPECT_TRUE(isFeatureFlagEnabled(features(L"f", L"true"), feature));
    for (const std::wstring& xml : {features(L"f", L"enabled"), features(L"F", L"ENABLED"), std::wstring(L"<broken")})
        EXPECT_EQ(getFeatureFlagData(xml, feature), std::nullopt);

    const std::wstring xml = features(L"yova.krq.v1.useInstalledModuleOnlyUpdate.O'K", L"ENABLED");
    EXPECT_TRUE(isFeatureFlagEnabled(xml, FeatureId::installedModuleOnlyUpdate(L"O'K")));
    EXPECT_FALSE(isFeatureFlagEnabled(xml, FeatureId::installedModuleOnlyUpdate(L"x' or @id='other")));
}

TEST(ProductHelpers, AFeatureMayBeLimitedToProducts)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"ALL", true}, {L"A,,PROD", true}, {L"ALL,A", false}, {L"A, PROD", false}, {L"prod", false}, {L"", false},
    };
    for (const auto& [products, expected] : cases) {
        const std::wstring data = concat(L"<x><platforms><mac>ALL</mac><win>", products, L"</win></platforms></x>");
        EXPECT_EQ(isFeatureEnabledForProduct(features(L"f", L"true", data), L"PROD", FeatureId(L"f")), expected)
            << products;
        EXPECT_FALSE(isFeatureEnabledForProduct(features(L"f", L"false", data), L"PROD", FeatureId(L"f")));
    }
}

TEST(ProductHelpers, BacksUpTheDeepestFolderThatHoldsAllTargets)
{
    const test::TempFolder folder;
    std::vector<std::wstring> targets{L"C:\\windows\\notepad.exe", L"C:\\windows\\system32\\kernel32.dll"};
    for (const wchar_t* name : {L"A\\B\\x.dll", L"A\\B\\C\\y.dll", L"AB\\only.dll", L"Unlisted\\z.dll"})
        targets.push_back(test::writeFile(folder / name));

    EXPECT_THAT(getBackupFolderList(
                    {folder / L"A", folder / L"A\\B", folder / L"AB", folder / L"Unused", L"C:\\windows"}, targets),
                ElementsAre(folder / L"A\\B", folder / L"AB\\only.dll"));
}

TEST(ProductHelpers, TheSessionChecksumCoversDataAndCookie)
{
    SessionFilePaths files(L"C:\\Session\\");
    EXPECT_THAT(files,
                testing::FieldsAre(L"C:\\Session\\_data", L"C:\\Session\\_metadata", L"C:\\Session\\_cookie", L""));
    EXPECT_EQ(SessionFilePaths(L"").dataPath, L"");

    files.cookie = L"cookie";
    const std::wstring covered = concat(Settings::kChecksumLeadingWord, L"datacookie", Settings::kChecksumTrailingWord);
    EXPECT_EQ(toUTF8String(computeSessionChecksum(files, L"data")),
              test::hexDigest(test::Digest::Sha1, toUTF8String(covered)));
}

TEST(ProductHelpers, TellsServersAndProductsWhereItRuns)
{
    EXPECT_EQ(buildUserAgent(), L"Quarrendel/5.6.0.788/Win-10.0");
    EXPECT_THAT(getOSVersion(), testing::FieldsAre(10U, 0U, testing::Gt(10000U)));
}
