#include "catalogue/request/FelkoProductRequest.h"

#include "catalogue/run/WorkingDirectory.h"
#include "core/text/Strings.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using namespace test;

namespace {

FelkoProductRequest parse(const std::wstring& productInfo, const std::wstring& requestInfo = {})
{
    return FelkoProductRequest::parseDriverXml(concat(L"<DriverInfo><ProductInfo>", productInfo,
                                                      L"</ProductInfo><RequestInfo>", requestInfo,
                                                      L"</RequestInfo></DriverInfo>"));
}

const std::wstring kCode = L"<SapCode>A</SapCode>";
const std::wstring kVersion = L"<TirskVersion>1</TirskVersion>";
const std::wstring kBase = L"<BaseVersion>1</BaseVersion>";
const std::wstring kPlatform = L"<Platform>win64</Platform>";
const std::wstring kProduct = kCode + kVersion + kPlatform;

std::wstring media(const std::wstring& folder)
{
    return L"<EsdDirectory>" + folder + L"</EsdDirectory>";
}

std::wstring dependency(const std::wstring& fields)
{
    return L"<Dependencies><Dependency>" + fields + L"</Dependency></Dependencies>";
}

} // namespace

TEST(Request, PrefersTheNewerElementNamesAndKeepsSettingsAsTheyAreSpelt)
{
    const auto request =
        parse(L"<SAPCode>old</SAPCode><SapCode>new</SapCode><TirskVersion/><ProductVersion>2</ProductVersion>"
              L"<BuildVersion>2.1</BuildVersion><BuildGuid>g</BuildGuid>" +
                  dependency(L"<SAPCode>D</SAPCode>" + kBase),
              L"<Name>a &amp; b</Name><FeaturesData><![CDATA[<x/>]]></FeaturesData>");

    EXPECT_THAT(request.driver, testing::FieldsAre(L"new", L"2", L"", L"2.1", L"", L"", L"g"));
    EXPECT_THAT(request.dependencies, testing::ElementsAre(testing::FieldsAre(L"D", L"", L"1", L"", L"", L"", L"")));
    EXPECT_EQ(request.settings.getPropertyMap(), (PropertyMap{{L"FeaturesData", L"<x/>"}, {L"Name", L"a & b"}}));
}

TEST(Request, LogsNothingOfATextThatItCannotParse)
{
    const LogCapture log;
    EXPECT_EQ(statusOf([] { parse(kProduct, L"<ProxyPassword>hunter2</Proxy>"); }), Status::BadRequest);
    EXPECT_TRUE(log.has(L"Unable to parse driver XML"));
    EXPECT_FALSE(log.has(L"hunter2"));
}

TEST(Request, NamesTheFirstThingThatIsWrongForTheOperation)
{
    using enum WorkflowType;
    const std::wstring here = media(L"C:\\windows");
    const std::wstring there = media(L"C:\\WINDOWS");
    const std::wstring gone = media(L"C:\\gone");
    const std::wstring noId = L"<Modules><Module/></Modules>";
    const struct {
        WorkflowType operation;
        std::wstring product, complaint;
        ClientMode mode = ClientMode::Desktop;
        std::wstring settings = {};
    } cases[] = {
        {Install, L"", L"Product sapCode is empty"},
        {Install, kCode, L"At least one of version and baseversion should be specified in product"},
        {Install, kCode + kVersion, L"Platform should be specified"},
        {Install, kCode + kBase + kPlatform, L""},
        {Install, kProduct + gone, L"Specified EsdDirectory 'C:\\gone' for product does not exist"},
        {Install, kProduct + dependency(kVersion), L"Dependent Product sapCode is empty"},
        {Install, kProduct + dependency(kCode + kVersion + kBase), L"Both version and baseversion"},
        {Install, kProduct + dependency(kCode), L"should be specified in dependent product"},
        {Install, kProduct + dependency(kCode + kBase + gone), L"'C:\\gone' for dependent product does not exist"},
        {Install, kProduct + noId, L"Module Id must be specified."},
        {Install, kProduct, L"Modules must be specified", ClientMode::Desktop, L"<installType>onDemand</installType>"},
        {Install, kProduct, L"", ClientMode::Desktop, L"<installType>ondemand</installType>"},
        {Install, kProduct, L"ESD Directory must be specified in ESD mode", ClientMode::Standalone},
        {Update, kProduct + here + dependency(kProduct), L"for dependency in ESD mode", ClientMode::Deployment},
        {Update, kCode + kBase + kPlatform, L"It should be provided for update mode", ClientMode::Deployment},
        {Uninstall, kProduct, L"", ClientMode::Deployment},
        {Uninstall, kProduct + here + dependency(kProduct), L"Dependent products should not be specified"},
        {Uninstall, kProduct + here, L"ESD directory should not be specified"},
        {Repair, dependency(kProduct), L"in driver XML during repair"},
        {Repair, kCode, L"At least one of version and baseversion"},
        {Repair, kCode + kVersion + noId, L""},
        {Download, kProduct, L"ESD directory must be specified for driver product"},
        {Download, kCode + kBase + kPlatform + here, L"Base Version should not be specified for driver"},
        {Download, kProduct + here + dependency(kProduct), L"ESD directory must be specified for dependent"},
        {Download, kProduct + here + dependency(kProduct + here), L"ESD directory must be different"},
        {Download, kProduct + here + dependency(kCode + kBase + there), L"should not be specified for dependent"},
        {Download, kProduct + kBase + here + dependency(kProduct + there), L""},
        {CheckForUpdate, L"", L""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUTF8String(row.product));
        const LogCapture log;
        const Status status = statusOf([&] { parse(row.product, row.settings).validateFor(row.operation, row.mode); });

        EXPECT_EQ(status, row.complaint.empty() ? Status::Success : Status::BadRequest);
        EXPECT_TRUE(row.complaint.empty() || log.has(row.complaint));
    }
}

TEST(Request, LooksForAMissingMediaFolderUnderProducts)
{
    const TempFolder folder;
    makeFolder(folder / L"Products\\disc");
    WorkingDirectory directory;
    directory.enter(folder.path());

    auto request = parse(kProduct + media(L"disc") + dependency(kProduct + media(L"disc")));
    request.validateRequest();

    EXPECT_EQ(request.driver.esdDirectory, L"Products\\disc");
    EXPECT_EQ(request.dependencies.at(0).esdDirectory, L"Products\\disc");
}
