#include "catalogue/ProductRun.h"

#include "db/FelkoDBHelper.h"
#include "support/Recorder.h"
#include "support/TestClock.h"

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Key;

namespace {

class ProductRecording : public ProductTest {
protected:
    using Rows = std::vector<std::string>;

    static Rows products()
    {
        return RawDatabase()("SELECT ProductVersion, ProcessorFamily FROM product_installation_info");
    }
    static Rows packages()
    {
        return RawDatabase()("SELECT ProductVersion, PackageName FROM package_installation_info");
    }
    static Rows values()
    {
        return RawDatabase()("SELECT ProductVersion, Key, Value FROM product_installation_meta_info");
    }
    static FileTree manifests() { return readTree(L"C:\\Manifests"); }
};

RunOptions uninstall()
{
    return {.type = WorkflowType::Uninstall};
}

} // namespace

TEST_F(ProductRecording, AnInstallIsOnRecordUntilItsUninstall)
{
    const Product product =
        simpleProduct(L"2.0")
            .module(L"m", L"Deferred", {})
            .merge(
                R"({"ProductVersion": "2.0.7", "AppLaunch": "[INSTALLDIR]\\a.exe", "autoInstall": true, "isUWPProduct": true,
            "isNonVyProduct": true, "EsdDisplayName": "Shown",
            "AddRemoveInfo": {"DisplayName": {"Language": [{"locale": "en_US", "value": "[Name] 2"}]}}})");
    const std::wstring reference = makerCommonFolder() + L"\\PMWRefs\\Qesh.pmwref";
    ProductRun(product, {.settings = {{L"InstallLanguage", L"de_DE"}, {L"IsEnterpriseMode", L"true"}}}).finish();

    EXPECT_THAT(values(),
                testing::IsSupersetOf({"1.0|LatestInstalledVersion|2.0", "2.0|InstallDir|C:\\Products\\DEMO",
                                       "2.0|AppLaunch|[INSTALLDIR]\\a.exe", "2.0|BaseVersion|1.0", "2.0|Platform|win64",
                                       "2.0|InstallLang|de_DE", "2.0|Name|DEMO Product", "2.0|BuildVersion|2.0.7",
                                       "2.0|autoInstall|true", "2.0|autoPatchUpdate|false", "2.0|isVisibleProduct|true",
                                       "2.0|isUWPProductProvisionedForAllUsers|true", "2.0|modules|m"}));
    EXPECT_EQ(listed(L"DEMO_2_0", L"DisplayName"), L"DEMO Product 2");
    EXPECT_THAT(listed(L"DEMO_2_0", L"UninstallString").value_or(L""),
                HasSubstr(L"--sapCode=DEMO --productVersion=2.0 --productPlatform=win64 --isNonVyProduct=true "
                          L"--productName=\"Shown\" --mode=0"));
    EXPECT_TRUE(exists(reference));

    // A stored manifest that has been made read-only goes too.
    for (const auto& [name, content] : manifests())
        SetFileAttributesW((L"C:\\Manifests\\" + name).c_str(), FILE_ATTRIBUTE_READONLY);
    ProductRun(product, uninstall()).finish();
    for (const Rows& rows : {products(), packages(), values()})
        EXPECT_THAT(rows, IsEmpty());
    EXPECT_THAT(manifests(), IsEmpty());
    EXPECT_FALSE(listed(L"DEMO_2_0"));
    EXPECT_FALSE(exists(reference));
}

TEST_F(ProductRecording, WhatAnUninstallNeedsComesBackFromTheDatabase)
{
    Product product = simpleProduct().merge(R"({"conflictingProcesses": {"process": ["a<b"]}, "ConflictingProcesses":
        {"ConflictingProcess": [{"RelativePath": "p", "ParentDisplayName": "n", "headless": true}]}})");
    product.package(L"Core").set(L"ProcessorFamily", L"32-bit");
    ProductRun install(product);
    PackageInfo& written = *install.select()->taskPackages().at(0);
    written.targetFolders = {L"[INSTALLDIR]", L"[Common]\\x"};
    written.uwpInfoXml = L"<app/>";
    install.runTasks()->commitProductInstall(CommitStage::Final);
    FelkoDBHelper(LumOpenMode::Write)
        .setProductMetaInfo(install->id(), LumProductMetaKey::ConflictingProcesses, L"old");

    ProductRun run(product, uninstall());
    const PackageInfo& read = *run.select()->taskPackages().at(0);
    for (const wchar_t* key : {L"Type", L"InstallSequenceNumber", L"ExtractSize", L"ProcessorFamily"})
        EXPECT_EQ(read.getProperty(key), written.getProperty(key));
    EXPECT_THAT(read.uninstallManifest,
                testing::FieldsAre(written.uninstallManifest.path, L"", written.uninstallManifest.sha256));
    EXPECT_EQ(read.repairManifest.path, written.repairManifest.path);
    EXPECT_EQ(read.targetFolders, written.targetFolders);
    EXPECT_EQ(read.uwpInfoXml, L"<app/>");
    EXPECT_EQ(run->getProperty(L"installDir"), L"C:\\Products\\DEMO");

    auto expected = install->productInfo()->conflictingProcesses;
    expected.push_back({.RegularExpression = L"old"});
    EXPECT_EQ(read.parent().conflictingProcesses, expected);
}

TEST_F(ProductRecording, TheRemainsOfAFailedInstallGoWithoutHarmToAnotherPlatform)
{
    const Product narrow = simpleProduct().set(L"Platform", L"win32");
    ProductRun(narrow).select().runTasks();
    ProductRun(simpleProduct()).finish();

    EXPECT_THAT(ProductRun(narrow, uninstall()).finish().tasks(), ElementsAre(L"Uninstall Core 1.0"));
    EXPECT_THAT(products(), ElementsAre("1.0|64Bit"));
    EXPECT_THAT(packages(), ElementsAre("1.0|Core"));
    EXPECT_THAT(manifests(), ElementsAre(Key(L"DEMO_1_0_Core_1.0.repair"), Key(L"DEMO_1_0_Core_1.0.uninstall")));
    EXPECT_TRUE(listed(L"DEMO_1_0"));
}

TEST_F(ProductRecording, AnEarlyCommitKeepsWhatTheRestOfTheUpdateNeeds)
{
    ProductRun(simpleProduct().module(L"old", L"Deferred", {})).finish();
    Product next = simpleProduct(L"2.0").module(L"new", L"Deferred", {});
    next.package(L"Core").set(L"ExtractSize", L"10240");
    ProductRun run(next);

    run.select()->commitProductInstall(CommitStage::Early);
    EXPECT_THAT(products(), ElementsAre("2.0|64Bit"));
    EXPECT_THAT(values(), testing::Contains("2.0|modules|old"));
    EXPECT_THAT(manifests(), testing::Contains(Key(L"DEMO_1_0_Core_1.0.uninstall")));

    run.runTasks()->commitProductInstall(CommitStage::Final);
    EXPECT_THAT(packages(), ElementsAre("2.0|Core"));
    EXPECT_THAT(values(), testing::Contains("2.0|modules|new"));
    EXPECT_THAT(manifests(), ElementsAre(Key(L"DEMO_2_0_Core_2.0.repair"), Key(L"DEMO_2_0_Core_2.0.uninstall")));
    EXPECT_FALSE(listed(L"DEMO_1_0"));
    EXPECT_EQ(listedSize(L"DEMO_2_0"), 10U);
}

TEST_F(ProductRecording, AManifestThatTheNewBuildHasWrittenAgainStays)
{
    Product next = simpleProduct(L"2.0");
    next.package(L"Core").set(L"PackageVersion", L"1.0");
    ProductRun(simpleProduct()).finish();
    ProductRun(next).finish();
    removeTree(L"C:\\Products\\DEMO");

    ProductRun(simpleProduct()).finish();
    EXPECT_THAT(manifests(), ElementsAre(Key(L"DEMO_1_0_Core_1.0.repair"), Key(L"DEMO_1_0_Core_1.0.uninstall")));
}

TEST_F(ProductRecording, AFailedCommitLeavesTheOldBuildOnRecord)
{
    const TestClock clock(1ms);
    ProductRun(simpleProduct()).finish();
    ProductRun run(simpleProduct(L"2.0"));
    run.select().runTasks();
    const auto before = std::tuple(products(), packages(), values(), manifests());

    const struct {
        const char* obstacle;
        const char* remedy;
        const wchar_t* complaint;
    } cases[] = {
        {"CREATE TRIGGER refuse BEFORE INSERT ON product_installation_meta_info WHEN NEW.Key = 'modules' "
         "BEGIN SELECT RAISE(ABORT, 'no'); END",
         "DROP TRIGGER refuse", L"Error in setting product meta info"},
        // A reader lets every write through, and holds up only the COMMIT.
        {"BEGIN; SELECT * FROM product_installation_info", "END", L"error in committing transaction Install"},
    };
    for (const auto& [obstacle, remedy, complaint] : cases) {
        SCOPED_TRACE(obstacle);
        const RawDatabase other;
        other(obstacle);
        EXPECT_EQ(statusOf([&] { run->commitProductInstall(CommitStage::Final); }), Status::DatabaseError);
        other(remedy);

        EXPECT_TRUE(log.has(complaint));
        EXPECT_EQ(std::tuple(products(), packages(), values(), manifests()), before);
        EXPECT_TRUE(listed(L"DEMO_1_0"));
        EXPECT_FALSE(listed(L"DEMO_2_0"));
    }

    run->commitProductInstall(CommitStage::Final);
    EXPECT_THAT(products(), ElementsAre("2.0|64Bit"));
}

TEST_F(ProductRecording, PackagesThatCannotBeReadStopAnUninstallBeforeItsFirstTask)
{
    for (const std::string table : {"package_installation_info", "package_installation_meta_info"}) {
        ProductRun(simpleProduct()).finish();
        RawDatabase()("ALTER TABLE " + table + " RENAME TO hidden");
        EXPECT_EQ(statusOf([] { ProductRun(simpleProduct(), uninstall()).select(); }), Status::DatabaseError) << table;
        removeDatabases();
    }
}

TEST_F(ProductRecording, ALanguageThatNeedsNoPackageIsStillRecorded)
{
    ProductRun(simpleProduct()).finish();
    ProductRun run(simpleProduct(), {.settings = {{L"InstallLanguage", L"de_DE"}}});
    EXPECT_THAT(run.select().tasks(), IsEmpty());

    run->handleNoPackageToProcess();
    EXPECT_THAT(values(), testing::Contains("1.0|InstallLang|de_DE,en_US"));
}

TEST_F(ProductRecording, AnUninstallWaitsForTheProgramsThatTheRequestNames)
{
    ProductRun(simpleProduct()).finish();
    const TempFolder folder;
    const Recorder program({.stay = true});
    const UniqueHandle process = program.start(program.installAt(folder / L"Blocker.exe"));
    const std::wstring list =
        writeFile(folder / L"list.xml", "<ConflictingProcesses><ConflictingProcess><RegularExpression>blocker"
                                        "</RegularExpression></ConflictingProcess></ConflictingProcesses>");
    const RunOptions options{.type = WorkflowType::Uninstall, .settings = {{L"conflictXML", list}}};

    ProductRun cancelled(simpleProduct(), options);
    cancelled.onMessage = [&] { cancelled.state.cancel(); };
    EXPECT_THROW(cancelled.resolve()->waitForConflictingProcesses(), JV::EException);

    ProductRun resumed(simpleProduct(), options);
    resumed.onMessage = [&] {
        if (resumed.messages.size() == 2) {
            program.release();
            WaitForSingleObject(process.get(), INFINITE);
        }
        resumed.state.resume();
    };
    resumed.resolve()->waitForConflictingProcesses();

    ASSERT_EQ(resumed.messages.size(), 2U);
    EXPECT_THAT(resumed.messages[0],
                testing::FieldsAre(nullptr, TaskKind::Download, ProgressMessageType::WorkflowWaiting,
                                   Status::ConflictingProcesses, 0, 0, HasSubstr(L"Blocker.exe")));
}
