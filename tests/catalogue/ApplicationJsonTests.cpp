#include "catalogue/ProductRun.h"

#include "catalogue/metadata/Json.h"
#include "catalogue/request/FelkoProductRequest.h"
#include "core/xml/XMLParser.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/TempFiles.h"
#include "support/LoopbackServer.h"

using namespace test;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;

namespace {

class ApplicationJson : public ProductTest {};

std::size_t temporaryEntries()
{
    return listDirectory(getTempFolder().value()).value().size();
}

} // namespace

TEST_F(ApplicationJson, TheDocumentedExamplesInstallAsTheyAreDescribed)
{
    auto request =
        FelkoProductRequest::parseDriverXml(fromUTF8String(readFile(builtFile(L"docs\\examples\\driver.xml"))));
    request.validateFor(WorkflowType::Install, ClientMode::Desktop);
    const ProductId editor{request.driver.sapCode, request.driver.version, request.driver.platform};

    ProductRun run(editor, {.settings = request.settings.getAllProperties(), .modules = request.modules});
    writeFile(run.media / L"Application.json", readFile(builtFile(L"docs\\examples\\Application.json")));
    run.finish();

    EXPECT_THAT(run.installs(), ElementsAre(L"Core", L"German", L"Samples"));
    EXPECT_THAT(run->productInfo()->softDependencies, ElementsAre(request.dependencies.at(0).sapCode));
    EXPECT_EQ(listed(L"EDIT_1_2", L"DisplayName"), L"Texteditor");
    EXPECT_EQ(listed(L"EDIT_1_2", L"DisplayIcon"), L"C:\\Apps\\Editor\\Editor.exe");
    EXPECT_EQ(FelkoDBHelper(LumOpenMode::Read).getProductMetaInfo(editor, LumProductMetaKey::AppLaunch),
              L"C:\\Apps\\Editor\\Editor.exe");
}

TEST_F(ApplicationJson, ValuesAreFoundByPathAndReadAsTexts)
{
    const Json::Value root = parseJsonText(R"({"a": {"real": 2.0, "big": 18446744073709551615, "low": -5000000000,
        "yes": true, "none": null, "list": ["x", "", {"k": 1, "e": ""}]}, "text": "\u00e9"})")
                                 .root.value();

    EXPECT_EQ(jsonMembersToMap(root, "a", JsonKeys::Paths), (PropertyMap{{L"a.big", L"18446744073709551615"},
                                                                         {L"a.low", L"-5000000000"},
                                                                         {L"a.none", L""},
                                                                         {L"a.real", L"2.000"},
                                                                         {L"a.yes", L"true"}}));
    EXPECT_EQ(jsonValueToWString(root, "a..yes"), L"true");
    EXPECT_EQ(jsonValueToWString(root, "A.yes"), L"");
    EXPECT_EQ(jsonValueToWString(root, "text.below"), L"\u00e9");
    EXPECT_EQ(jsonValueToWString(root, "a.list"), L"");
    EXPECT_EQ(jsonValueToWString(root, "a.list", JsonContainers::Flattened), L"x{|}e{|}k=1");
    EXPECT_THAT(jsonArrayToStrings(root, "a.list"), ElementsAre(L"x"));
    EXPECT_TRUE(parseJsonText("{} \r\n\t").root);
}

TEST_F(ApplicationJson, FillsTheListsOfTheRecords)
{
    Product product = simpleProduct().merge(R"({
        "SupportedLanguages": {"Language": ["de_DE", {"locale": "en_US"}]},
        "SystemRequirement": {"OsVersion": {"min": "6.1"}, "SupportedOsVersionRange": [{}],
                              "MicrosoftVcRuntimeList": {"win32": "VC10", "winarm64": "VC14"}},
        "conflictingProcesses": {"process": ["short", ""]},
        "ConflictingProcesses": {"ConflictingProcess": [{"RegularExpression": "full", "zervaOwned": true}]},
        "OstrelConfig": {"b": "<2>", "a": 1, "no name": 3, "list": []}, "DerqPluginConfig": {"list": []}})");
    product.package(L"Core").merge(R"({"Type": "", "ExtractSize": 5000000000, "ValidationURLs": {"TYPE2": "url"},
                                       "Features": {"Feature": [{"Name": "f"}, {}]}})");
    ProductRun run(product);
    const ProductInfo& info = *run.read()->productInfo();

    EXPECT_THAT(info.supportedLocales, ElementsAre(L"de_DE", L"en_US"));
    EXPECT_THAT(info.osVersionRanges, ElementsAre(FieldsAre(L"6.1", L""), FieldsAre(L"", L"")));
    EXPECT_EQ(info.vcRuntimesWin32 + L'|' + info.vcRuntimesWin64 + L'|' + info.vcRuntimesWinArm64, L"VC10||VC14");
    EXPECT_THAT(info.conflictingProcesses,
                ElementsAre(FieldsAre(L"short", L"", L"", L"", L"", L"false", L"false", L"false"),
                            FieldsAre(L"full", L"", L"", L"", L"", L"", L"", L"true")));
    EXPECT_THAT(info.getProperty(L"OstrelConfig"), HasSubstr(L"<OstrelConfig><a>1</a><b>&lt;2&gt;</b></OstrelConfig>"));
    EXPECT_FALSE(info.hasProperty(L"DerqPluginConfig"));

    const PackageInfo& core = *info.packages.at(0);
    EXPECT_EQ(core.getProperty(L"type"), L"noncore");
    EXPECT_EQ(core.extractSize(), 5'000'000'000U);
    EXPECT_EQ(core.getProperty(L"ValidationURLType2"), L"url");
    EXPECT_THAT(core.features, ElementsAre(L"f"));
}

TEST_F(ApplicationJson, ADocumentThatCannotBeReadIsBadMetadata)
{
    const std::pair<std::optional<std::string>, const wchar_t*> cases[] = {
        {std::nullopt, L"Could not find 'Application.json' file inside ESD directory."},
        {"", L"Error in parsing Application JSON with error: "},
        {"{\"a\": ", L", Json string length:6, with URL, download asset size="},
        {std::string(1'000'000, '['), L"Error in parsing Application JSON"},
        {R"({"packages": {}} trailing text)", L"Extra non-whitespace after JSON value"},
        {R"({"packages": {}} {"packages": {}})", L"Extra non-whitespace after JSON value"},
        {R"({"packages": {"package": {"PackageName": "A"}}})", L"'packages.package'"},
        {R"({"packages": {"package": [{"PackageName": "A"}]},
             "modules": {"module": [{"ReferencePackages": {"ReferencePackage": ["a"]}}]}})",
         L"Package a specified in module does not exist"},
    };
    for (const auto& [text, message] : cases) {
        ProductRun run({L"DEMO", L"1.0", L"win64"}, {});
        if (text)
            writeFile(run.media / L"Application.json", *text);

        const JV::CException failure = failureOf([&] { run.read(); });
        EXPECT_EQ(failure.code(), Status::BadMetadata);
        EXPECT_THAT(failure.message(), HasSubstr(message));
    }
}

TEST_F(ApplicationJson, OverwritesThePropertiesButNotWhatIsTheCallersToDecide)
{
    const Product product = simpleProduct().merge(R"({"VERIFYZIPS": "false", "esdDirectory": "C:\\windows",
        "workflowtype": "x", "volqacdnurl": "http://elsewhere", "Colour": "red", "InstallDir": {"maxPath": "a/b/"},
        "INSTALLDIR": "C:\\windows\\Trial", "zervaprogramfiles": "C:\\windows", "UserDesktop": "C:\\windows"})");
    ProductRun run(product,
                   {.settings = {{L"verifyZips", L"true"}, {L"colour", L"blue"}, {L"installDir", L"C:\\Mine"}}});
    run.read()->setPathTokens();

    EXPECT_EQ(run->getProperty(L"installDir"), L"C:\\Mine");
    for (const wchar_t* const folder : {L"ZervaProgramFiles", L"UserDesktop"})
        EXPECT_NE(run->getProperty(folder), L"C:\\windows") << folder;
    EXPECT_EQ(run->getProperty(L"verifyZips"), L"true");
    EXPECT_EQ(run->getProperty(L"esdDirectory"), run.media.path());
    EXPECT_EQ(run->getProperty(L"workflowType"), L"install");
    EXPECT_EQ(run->getProperty(L"VolqaCDNURL"), L"");
    EXPECT_EQ(run->getProperty(L"colour"), L"red");
    EXPECT_EQ(run->getProperty(L"InstallDir.maxPath"), L"a\\b");
}

TEST_F(ApplicationJson, AMediaFolderDecidesTheVersion)
{
    ProductRun run({L"DEMO", L"1.0", L"win64"}, {.esdMode = true});
    writeFile(run.media / L"Application.json",
              "\xEF\xBB\xBF" + simpleProduct(L"2.0").merge(R"({"TirskVersion": null})").applicationJson());

    EXPECT_EQ(run.read()->requestedVersion(), L"2.0");
    EXPECT_EQ(run->productInfo()->getProductKey(), L"DEMO_2_0");
}

TEST_F(ApplicationJson, IsFetchedWithoutLeavingATemporaryFolder)
{
    LoopbackServer server;
    server.serve("/good", simpleProduct().applicationJson());
    server.serve("/bad", "{{");
    const auto fetch = [&](const char* path) {
        ProductRun run({L"DEMO", L"1.0", L"win64"},
                       {.settings = {{L"esdDirectory", L""}, {L"PackageServiceURL", server.url(path)}}});
        return failureOf([&] {
            run->fetchApplicationJson();
            run->populateInstallData();
        });
    };
    EXPECT_EQ(fetch("/good").code(), Status::Success);

    // Counted only now, since the first download has also begun the engine's log there.
    const std::size_t before = temporaryEntries();
    EXPECT_THAT(fetch("/bad").message(),
                HasSubstr(server.url("/bad?name=DEMO&version=1.0&platform=win64") + L", download asset size=2"));
    EXPECT_NE(fetch("/missing").code(), Status::Success);
    EXPECT_EQ(temporaryEntries(), before);
}

TEST_F(ApplicationJson, ADownloadKeepsItWithinTheFolderThatItWasGiven)
{
    LoopbackServer server;
    server.serve("/app", "{}");
    const auto download = [&](const ProductId& product, const wchar_t* replicate) {
        ProductRun run(product, {.type = WorkflowType::Download,
                                 .settings = {{L"PackageServiceURL", server.url("/app")},
                                              {L"replicateServerDirectoryStructure", replicate}}});
        const Status status = statusOf([&] { run->fetchApplicationJson(); });
        return std::pair(status, readTree(run.media.path()));
    };

    EXPECT_THAT(download({L"A", L"1", L"win64"}, L"True"),
                FieldsAre(Status::Success, FileTree{{L"Application.json", "{}"}}));
    EXPECT_THAT(download({L"A", L"1", L"win64"}, L"true"),
                FieldsAre(Status::Success, FileTree{{L"A\\1\\win64\\Application.json", "{}"}}));
    EXPECT_THAT(download({L"A", L"..", L"win64"}, L"true"), FieldsAre(Status::DownloadFailed, FileTree{}));
    EXPECT_THAT(download({L"A", L"1", L"x/y"}, L"true"), FieldsAre(Status::DownloadFailed, FileTree{}));

    server.fail({.path = "/app"}, 404);
    EXPECT_THAT(download({L"A", L"1", L"win64"}, L"True").second, testing::IsEmpty());
}
