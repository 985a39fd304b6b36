#include "download/assets/AssetFactory.h"

#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "download/package/DownloadErrorMap.h"
#include "support/Failures.h"

#include <gtest/gtest.h>

using namespace zerva::PackageDownloadManager;

namespace {

const std::wstring kNumbers = L"<asset_type>ZIP</asset_type><sequence_no>1</sequence_no><asset_size>9</asset_size>";
const std::wstring kValidation = L"<validation_data>v</validation_data>";
const std::wstring kPath = L"<asset_rel_path>/a.zip</asset_rel_path>";

std::unique_ptr<AssetBase> assetOf(const std::wstring& children)
{
    XMLParser xml;
    EXPECT_TRUE(xml.initWithXMLString(L"<asset>" + children + L"</asset>"));
    return AssetFactory::createAsset(xml.getRootNode(), L"base");
}

TEST(DownloadManifest, RefusesAnAssetThatLacksAnything)
{
    const std::wstring whole = kNumbers + kValidation + kPath +
                               L"<actions><action><name>extract</name><sequence_no>7</sequence_no></action></actions>";
    ASSERT_TRUE(assetOf(whole));
    EXPECT_EQ(assetOf(replaceAll(whole, L">9<", L">5000000000<"))->size(), 5'000'000'000U);

    const std::pair<const wchar_t*, const wchar_t*> changes[] = {
        {L"asset_type", L"x"}, {L"ZIP", L"zip"},           {L">1<", L">abc<"},        {L"asset_size", L"x"},
        {L">9<", L">-9<"},     {L"validation_data", L"x"}, {L"asset_rel_path", L"x"}, {L"extract", L"run"},
        {L"name", L"x"},       {L">7<", L">0<"},
    };
    for (const auto& [from, to] : changes)
        EXPECT_FALSE(assetOf(replaceAll(whole, from, to))) << toUTF8String(from);
}

TEST(DownloadManifest, TakesTheFirstKindOfValidationAddressThatIsThere)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"<validation_urls><type2>2</type2></validation_urls><validation_data_rel_url>/r</validation_data_rel_url>",
         L"base/r"},
        {L"<validation_urls><type1>1</type1><type2>2</type2></validation_urls>", L"2"},
        {L"<validation_urls><type1>1</type1></validation_urls>", L"1"},
        {L"", L"v"},
    };
    for (const auto& [elements, expected] : cases)
        EXPECT_EQ(assetOf(kNumbers + kValidation + kPath + elements)->getValidationDataPath(), expected);
}

TEST(DownloadManifest, RewritesOnlyPlainAddressesOfThePublishersServers)
{
    const auto urlOf = [](const std::wstring& url, const std::wstring& more = {}) {
        return assetOf(concat(kNumbers, kValidation, L"<asset_path>", url, L"</asset_path>", more))->getAssetPath();
    };
    EXPECT_EQ(urlOf(L"http://files.zerva.example/a"), L"https://secure-files.zerva.example/a");
    EXPECT_EQ(urlOf(L"https://files.zerva.example/a"), L"https://files.zerva.example/a");
    EXPECT_EQ(urlOf(L"http://staging.zerva.example/files"), L"https://staging.zerva.example/files");
    EXPECT_EQ(urlOf(L"http://other.example/files"), L"http://other.example/files");
    EXPECT_EQ(urlOf(L"http://files.zerva.example/a", kPath), L"base/a.zip");
}

TEST(DownloadErrorMap, OnlyWhatTheUserCanMendStaysRetryable)
{
    const std::pair<int, unsigned> cases[] = {{-230, 114}, {-220, 115}, {-190, 116}, {-60, 117}, {-50, 118}, {-45, 119},
                                              {-30, 120},  {-20, 121},  {-15, 122},  {-10, 123}, {-8, 124},  {-4, 125},
                                              {-3, 126},   {0, 0},      {-210, 113}, {7, 113}};
    for (const auto& [type, status] : cases) {
        for (const bool retryable : {true, false}) {
            PDMErrorInfo error{PDMErrorType{type}, retryable};
            EXPECT_EQ(FelkoHelperUtils::mapDownloadErrorCode(error), Status{status});
            EXPECT_EQ(error.retryable, retryable && (status == 0 || status == 118 || status == 119 || status == 124));
        }
    }
}

TEST(DownloadErrorMap, DescribesAnErrorByItsAddressWithoutAPassword)
{
    PDMErrorInfo error{.message = L"P:-45", .detail = L"https://ann:secret@files.zerva.example/a.zip"};
    EXPECT_EQ(FelkoHelperUtils::describeDownloadError(error), L"{https://****@files.zerva.example/a.zip,P:-45}");
    error.detail = L"https://files.zerva.example/a.zip";
    EXPECT_EQ(FelkoHelperUtils::describeDownloadError(error), L"{https://files.zerva.example/a.zip,P:-45}");
    error.detail.clear();
    EXPECT_EQ(FelkoHelperUtils::describeDownloadError(error), L"{NA,P:-45}");
}

} // namespace
