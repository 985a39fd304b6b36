#include "catalogue/ProductRun.h"

#include "catalogue/run/SoftDependency.h"
#include "core/sync/Thread.h"
#include "platform/system/SystemVersion.h"
#include "platform/tokens/PathTokens.h"
#include "support/ObjectMaking.h"
#include "support/Waiting.h"

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class ProductChecks : public ProductTest {};

std::wstring currentDirectory()
{
    wchar_t folder[MAX_PATH]{};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

} // namespace

TEST_F(ProductChecks, RefuseADescriptionThatDoesNotFitTheRequestOrTheMachine)
{
    using enum Status;
    const std::string build = std::to_string(FelkoHelperUtils::getOSVersion().build);
    const auto os = [](const std::string& ranges) {
        return R"({"SystemRequirement": {"SupportedOsVersionRange": )" + ranges + "}}";
    };
    const struct {
        std::string product, package;
        Status status;
        const wchar_t* complaint;
    } cases[] = {
        {R"({"SAPCode": "demo"})", "{}", BadMetadata, L"Sanity check for SapCode failed"},
        {R"({"TirskVersion": "1.1"})", "{}", BadMetadata, L"Sanity check for product version failed"},
        {R"({"Platform": null})", "{}", BadMetadata, L"Platform can't be empty"},
        {R"({"Platform": "Win64"})", "{}", BadMetadata, L"Platform(Win64) do not match"},
        {R"({"Platform": "winarm64"})", "{}", BadMetadata, L"Architecture (x86) do not match"},
        {R"({"packages": {"package": []}})", "{}", BadMetadata, L"There is no package to install"},
        {R"({"InstallDir": null})", "{}", BadMetadata, L"Install directory can't be empty"},
        {R"({"BaseVersion": null})", "{}", BadMetadata, L"Base Version can't be empty"},
        {"{}", R"({"DownloadSize": "0x0"})", BadMetadata, L"failed for package '(Name: Core Version: 1.0)'"},
        {"{}", R"({"DownloadSize": "0x10"})", Success, L""},
        {"{}", R"({"PackageName": ""})", BadMetadata, L"failed for package"},
        {"{}", R"({"PackageName": "..\\Core"})", BadMetadata, L"failed for package"},
        {"{}", R"({"PackageVersion": "1/../../x"})", BadMetadata, L"failed for package"},
        {"{}", R"({"AliasPackageName": ".."})", BadMetadata, L"failed for package"},
        {"{}", R"({"Condition": "[Unknown]==1"})", BadMetadata, L"Error occurred in Expression Evaluator"},
        {R"({"MinimumSupportedClientVersion": "5.6.0.788"})", "{}", Success, L""},
        {R"({"MinimumSupportedClientVersion": "5.10"})", "{}", ClientTooOld, L"minimum supported version 5.10"},
        {R"({"SupportedLanguages": {"Language": ["de_DE"]}})", "{}", LanguageNotAvailable, L"is not present"},
        {os(R"([{"max": "10.0"}, {"min": "10.1"}])"), "{}", OsNotSupported, L"doesn't satisfy OS requirements"},
        {os(R"([{"max": "6.3"}, {"min": "10.0.)" + build + R"(.9", "max": "10.0.)" + build + "\"}]"), "{}", Success,
         L""},
    };
    for (const auto& [productJson, packageJson, status, complaint] : cases) {
        SCOPED_TRACE(productJson + packageJson);
        Product product = simpleProduct().merge(productJson);
        product.package(L"Core").merge(packageJson);
        ProductRun run({L"DEMO", L"1.0", L"win64"}, {});
        writeFile(run.media / L"Application.json", product.applicationJson());
        const std::size_t earlierLines = log.lines().size();

        EXPECT_EQ(statusOf([&] { run.select(); }), status);
        EXPECT_THAT(std::span<const LogLine>(log.lines()).subspan(earlierLines),
                    testing::Contains(testing::Field(&LogLine::text, HasSubstr(complaint))));
    }

    for (const Product& unsafe :
         {simpleProduct().set(L"SAPCode", L"A\\B"), simpleProduct().set(L"TirskVersion", L"c:")})
        EXPECT_EQ(failureOf([&] { ProductRun(unsafe).resolve(); }).message(), L"Sanity check for product failed.");
}

TEST_F(ProductChecks, CompleteWhatAPackageLeavesOut)
{
    Product product = Product().set(L"Platform", L"win32");
    product.package(L"B").set(L"InstallSequenceNumber", L"none").set(L"PackageVersion", L"");
    product.package(L"A").set(L"InstallSequenceNumber", L"0");
    product.package(L"First").set(L"InstallSequenceNumber", L"-1");
    ProductRun run(product);

    EXPECT_THAT(run.select().installs(), ElementsAre(L"First", L"B", L"A"));
    const PackageInfo& package = *run->productInfo()->findPackageByName(L"B");
    EXPECT_EQ(package.getPackageVersion(), L"1.0");
    EXPECT_EQ(package.getProperty(L"ProcessorFamily"), L"32-bit");
    EXPECT_EQ(run->productInfo()->getProductKey(), L"DEMO_1_0_32");
}

TEST_F(ProductChecks, WantEveryArchiveOfTheMediaFolderPresentAndSigned)
{
    enum Archive { Signed, Unsigned, Altered, Missing };
    const struct {
        Archive archive;
        RunOptions options;
        Status status;
    } cases[] = {
        {Signed, {.mode = ClientMode::Standalone}, Status::Success},
        {Missing, {}, Status::ArchiveMissing},
        {Altered, {.mode = ClientMode::Standalone, .isDependency = true}, Status::ArchiveNotVerified},
        {Altered, {.mode = ClientMode::Deployment}, Status::Success},
        {Unsigned, {.mode = ClientMode::Standalone}, Status::ArchiveNotVerified},
        {Unsigned, {.mode = ClientMode::Standalone, .isDependency = true}, Status::Success},
    };
    for (const auto& [archive, options, status] : cases) {
        SCOPED_TRACE(archive);
        Product product = simpleProduct();
        ProductRun run(product, options);
        (archive == Unsigned ? product : product.sign()).writeMedia(run.media.path());
        const std::wstring zip = run.media / L"Core.zip";
        if (archive == Altered)
            writeFile(zip, readFile(zip) + 'x');
        if (archive == Missing)
            removeTree(zip);
        run.select()->setProperty(L"verifyZips", L"true");

        EXPECT_EQ(statusOf([&] { run->verifyEsdPackageZips(); }), status);
        EXPECT_EQ(FelkoHelperUtils::shouldHardFailSoftDependency(status), status == Status::ArchiveNotVerified);
        EXPECT_EQ(run->taskPackages().at(0)->archivePath, archive == Missing ? L"" : zip);
    }
}

TEST_F(ProductChecks, NameTheMediaFolderInFullHoweverLongItIs)
{
    const Product product = simpleProduct();
    ProductRun run(product);
    const std::wstring folder =
        product.writeMedia(run.media / (std::wstring(150, L'm') + L"\\.\\" + std::wstring(150, L'n')));
    const std::wstring fullFolder = run.media / (std::wstring(150, L'm') + L"\\" + std::wstring(150, L'n'));
    run->setProperty(L"esdDirectory", folder);

    run.select()->verifyEsdPackageZips();
    EXPECT_EQ(run->getProperty(L"appJsonPath"), fullFolder + L"\\Application.json");
    EXPECT_EQ(run->taskPackages().at(0)->archivePath, fullFolder + L"\\Core.zip");
}

TEST_F(ProductChecks, StopOnlyForAScriptThatSaysFail)
{
    const auto check = [](const std::wstring& body, ClientMode mode = ClientMode::Deployment) {
        Product product = simpleProduct().merge(R"({"SystemRequirement": {"ExternalUrl": {"Prod": {"Language":
            [{"locale": "en_US", "value": "no"}, {"locale": "mul", "value": "https://help"}]}}}})");
        product.set(L"SystemRequirement.CheckCompatibility.Content",
                    L"function checkCompatibility(client, hardware) {" + body + L"}");
        return failureOf([&] {
            ProductRun(product, {.mode = mode, .settings = {{L"uiDisplayLanguage", L"ja_JP"}}}).resolve();
        });
    };
    const std::wstring fails = LR"(var c = JSON.parse(client); JSON.parse(hardware);
        var result = {checkResult: "fail", failingList: [{message: c.locale}, {type: "t"}, {message: c.installDirectory}]};)";

    const JV::CException failure = check(fails + L"return JSON.stringify(result);");
    EXPECT_EQ(failure.code(), Status::RequirementsNotMet);
    EXPECT_THAT(
        failure.message(),
        testing::StartsWith(L"<SystemRequirement><FailingDescription>- ja_JP&lt;br&gt;- C:\\Products\\DEMO&lt;br&gt;"
                            L"</FailingDescription><LearnMoreUrl><Prod>https://help</Prod><Stage"));
    EXPECT_THAT(
        check(fails + L"result.overrideMessage = 'true'; result.messageString = 'No'; return JSON.stringify(result);")
            .message(),
        HasSubstr(L"<FailingDescription>No</FailingDescription>"));

    EXPECT_EQ(check(fails + L"return JSON.stringify(result);", ClientMode::Desktop).code(), Status::Success);
    for (const wchar_t* body : {LR"(return '{"checkResult": "FAIL"}';)", L"return 'fail';", L"throw 1;"})
        EXPECT_EQ(check(body).code(), Status::Success) << toUTF8String(body);
}

TEST_F(ProductChecks, EndTheRunWhenItIsCancelledWhileTheScriptRuns)
{
    Product product = simpleProduct();
    product.set(L"SystemRequirement.CheckCompatibility.Content", L"function checkCompatibility() { while (true) {} }");
    ProductRun run(product);
    const Thread canceller = startThread([&] {
        if (eventually([&] { return log.has(L"Client Info Json String"); }))
            run.state.cancel();
    });
    EXPECT_THROW(run.resolve(), JV::EException);
}

TEST_F(ProductChecks, EndTheRunWhenItIsCancelledWhileAProbeOfTheMachineHangs)
{
    ObjectMaking making;
    making.holdDiagnostics();
    Product product = simpleProduct();
    product.set(L"SystemRequirement.CheckCompatibility.Content", L"function checkCompatibility() { return '{}'; }");
    ProductRun run(product);
    const Thread canceller = startThread([&] {
        if (making.diagnosticsAsked())
            run.state.cancel();
    });
    EXPECT_THROW(run.resolve(), JV::EException);
    EXPECT_FALSE(log.has(L"Client Info Json String"));
}

TEST_F(ProductChecks, ChooseTheInstallFolder)
{
    const std::wstring makerFolder = resolvePathTokens(L"[ZervaProgramFiles]", FolderView::Bits64).value();
    const struct {
        const char* product;
        std::wstring requested, folder;
    } cases[] = {
        {"{}", L"", L"C:\\Products\\DEMO"},
        {"{}", L"C:\\Apps", L"C:\\Apps\\DEMO"},
        {"{}", L"C:/Apps/DEMO/", L"C:\\Apps\\DEMO"},
        {"{}", L"C:\\", L"C:\\DEMO"},
        {R"({"InstallDir": {"isFixed": 1}})", L"C:\\Apps", L"C:\\Products\\DEMO"},
        {R"({"InstallDir": {"isFixed": true}})", L"C:\\Apps", L"C:\\Apps\\DEMO"},
        {R"({"isUWPProduct": true})", L"C:\\Apps", L"C:\\Products\\DEMO"},
        {R"({"InstallDir": {"value": "[ZervaProgramFiles]"}})", L"C:\\Apps", L"C:\\Apps"},
        {R"({"InstallDir": {"value": "[ZervaProgramFiles]/[Name]"}})", L"", makerFolder + L"\\DEMO Product"},
    };
    for (const auto& [product, requested, folder] : cases) {
        ProductRun run(simpleProduct().merge(product), {.settings = {{L"InstallDir", requested}}});
        EXPECT_EQ(run.resolve()->getProperty(L"INSTALLDIR"), folder) << product;
        EXPECT_EQ(run->productInfo()->installDir(), folder);
    }
}

TEST_F(ProductChecks, RefuseAFolderThatCannotHoldTheProduct)
{
    const struct {
        std::wstring folder, longestWithin;
        Status status;
    } cases[] = {
        {L"C:\\", L"", Status::InstallFolderIsRoot},
        {L"\\\\?\\C:\\", L"", Status::InstallFolderIsRoot},
        {L"//./c:/x/..", L"", Status::InstallFolderIsRoot},
        {L"\\\\localhost\\C$", L"", Status::InstallFolderIsRoot},
        {L"C:\\a|b", L"", Status::InstallFolderInvalid},
        {L"relative", L"", Status::InstallFolderNotAbsolute},
        {L"C:\\" + std::wstring(300, L'a'), L"", Status::InstallFolderTooLong},
        {L"C:\\Products\\a", std::wstring(246, L'b'), Status::InstallFolderTooLong},
        {L"\\\\localhost\\share\\a", L"", Status::InstallFolderOnNetwork},
    };
    for (const auto& [folder, longestWithin, status] : cases) {
        ProductRun run(simpleProduct().set(L"InstallDir.value", L"[Common]").set(L"InstallDir.maxPath", longestWithin),
                       {.settings = {{L"InstallDir", folder}}});
        WorkingDirectory directory;
        run.select();
        EXPECT_EQ(statusOf([&] { run->validateInstallDirectory(false, directory); }), status) << toUTF8String(folder);
    }

    // Joining the product's own folder to a long request must not fall back to the default.
    ProductRun run(simpleProduct(), {.settings = {{L"InstallDir", L"C:\\" + std::wstring(258, L'a')}}});
    WorkingDirectory directory;
    EXPECT_EQ(statusOf([&] { run.select()->validateInstallDirectory(false, directory); }),
              Status::InstallFolderTooLong);
}

TEST_F(ProductChecks, CountTheSpaceThatTheRunNeeds)
{
    EXPECT_EQ(ProductRun(simpleProduct()).select()->getRequiredSize(true), 1100U);
    EXPECT_EQ(ProductRun(simpleProduct(), {.mode = ClientMode::Desktop}).select()->getRequiredSize(true), 2200U);

    Product huge = simpleProduct(L"2.0");
    huge.package(L"Core").set(L"ExtractSize", L"1000000000000000000");
    WorkingDirectory directory;
    const auto refusal = [&](bool rollback) {
        return failureOf([&] { ProductRun(huge).select()->validateInstallDirectory(rollback, directory); });
    };
    EXPECT_EQ(refusal(true).code(), Status::DiskFull);
    EXPECT_FALSE(exists(L"C:\\Products\\DEMO"));

    ProductRun(simpleProduct()).finish();
    EXPECT_EQ(refusal(false).code(), Status::DiskFullForUpdate);
    EXPECT_THAT(refusal(false).message(), testing::StartsWith(L"1100000000000000000#@#"));
    EXPECT_THAT(refusal(true).message(), testing::StartsWith(L"1100000000000001000#@#"));
}

TEST_F(ProductChecks, EnterTheInstallFolderOnlyForTheRun)
{
    const std::wstring clientDirectory = currentDirectory();
    WorkingDirectory directory;
    for (const wchar_t* sapCode : {L"ONE", L"TWO"})
        ProductRun(simpleProduct().set(L"InstallDir.value", concat(L"C:\\Products\\", sapCode)))
            .select()
            ->validateInstallDirectory(false, directory);
    EXPECT_EQ(currentDirectory(), L"C:\\Products\\TWO");

    directory.restore();
    EXPECT_EQ(currentDirectory(), clientDirectory);
}

TEST_F(ProductChecks, SettleTheLanguagesAndKeepThemThroughAResume)
{
    const auto settle = [](const std::string& supported, const wchar_t* requested) {
        ProductRun run(simpleProduct().merge(R"({"SupportedLanguages": {"Language": )" + supported + "}}"),
                       {.settings = {{L"InstallLanguage", requested}}});
        run.resolve();

        JVProperty again;
        again.setProperties(
            {{L"InstallLanguage", L"x"}, {L"InstallDir", L"x"}, {L"installType", L"x"}, {L"Proxy", L"x"}});
        run->applyResumeSettings(again);
        EXPECT_EQ(run->copyProperties().expandString(L"[installDir] [installType] [proxy]"),
                  L"C:\\Products\\DEMO complete x");
        EXPECT_EQ(run->productInfo()->getInstallLanguage(), run->getProperty(L"installLanguage"));
        return run->getProperty(L"installLanguage");
    };

    EXPECT_EQ(settle("[]", L""), L"en_US");
    EXPECT_EQ(settle("[]", L"xx_XX,de_DE"), L"de_DE,xx_XX");
    EXPECT_EQ(settle(R"(["de_DE", "en_US"])", L"de_DE"), L"de_DE");
    EXPECT_EQ(settle(R"(["de_DE", "en_US"])", L"fr_FR,de_DE"), L"de_DE,en_US,fr_FR");
    EXPECT_THAT(splitString(settle(R"(["mul"])", L"xx_XX"), L","),
                testing::AllOf(testing::SizeIs(36), testing::IsSupersetOf({L"xx_XX", L"fil_PH"})));
}
