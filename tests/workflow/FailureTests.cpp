#include "WorkflowTest.h"
#include "db/FelkoDBHelper.h"
#include "db/legacy/PayloadDatabase.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"

namespace {

class Failure : public WorkflowTest {
protected:
    Failure() { product.package(L"Core").file(L"app.exe", "app").commands(setValue(L"Home", L"[INSTALLDIR]")); }

    static std::wstring errorData(std::wstring_view details)
    {
        return concat(L"<errorData><Error_Subcode_Details>", details,
                      L"</Error_Subcode_Details><ErrorProductID>DEMO</ErrorProductID>"
                      L"<ErrorProductVersion>1.0</ErrorProductVersion></errorData>");
    }

    static std::wstring storedManifest(std::wstring_view folder, std::wstring_view package = L"Core")
    {
        return concat(test::makerCommonFolder(), L"\\Installers\\", folder, L"\\DEMO_1_0_", package, L"_1.0.lumx");
    }

    Product product;
};

TEST_F(Failure, APackageThatCannotBeInstalledEndsTheRunWithItsErrorData)
{
    constexpr std::wstring_view kManifestCount =
        L"Error occurred in extract. Number of lumx file inside extract folder not as per expectation";
    const struct {
        const char* name;
        std::function<void(test::Package&)> spoil;
        const char* outcome;
        std::wstring_view details = {};
    } cases[] = {
        {"no archive at all", [](auto& package) { package.archive("not a zip"); }, "failed 127"},
        {"an entry that leaves its folder",
         [](auto& package) {
             package.entry({L"../escaped.txt", "x"});
         },
         "failed 127"},
        {"no manifest", [](auto& package) { package.manifest(L""); }, "failed 128", kManifestCount},
        {"two manifests",
         [](auto& package) {
             package.entry({L"Other.lumx", "<Package/>"});
         },
         "failed 128", kManifestCount},
        {"a manifest that is not XML", [](auto& package) { package.manifest(L"<Package>"); }, "failed 139"},
        {"another package's manifest",
         [](auto& package) { package.manifest(L"<Package><PackageName>core</PackageName></Package>"); }, "failed 139"},
        {"a faulty command", [](auto& package) { package.commands(L"<Registry><Path/></Registry>"); }, "failed 137"},
        {"a deletion of a device",
         [](auto& package) { package.commands(L"<DeleteDirectory target='\\\\.\\PhysicalDrive0'/>"); }, "failed 137"},
        {"a move of Windows' fonts",
         [](auto& package) { package.commands(L"<MoveFile source='[FontsFolder]' target='C:\\elsewhere'/>"); },
         "failed 137"},
        {"a program that fails once the files are in place", [](auto& package) { package.commands(failingCommand()); },
         "failed 183", L"{C:\\nowhere\\missing.exe,2,NA}"},
        {"a signature that does not fit", [](auto& package) { package.set(L"PackageValidation", L"AAAA"); },
         "failed 162"},
    };

    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        Product spoilt = product;
        failure.spoil(spoilt.sign().package(L"Core"));

        const ProgressRecord end = run(WorkflowType::Install, onMedia(spoilt).setting(L"verifyZips", L"true"));

        EXPECT_EQ(end.outcome(), failure.outcome);
        EXPECT_EQ(replaceAll(end.message, L"Details/>", L"Details></Error_Subcode_Details>"),
                  errorData(failure.details));
        EXPECT_EQ(end.packages.at(L"Core").code, end.code);
        newSession();
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_THAT(workFiles(), IsEmpty());
    }
    EXPECT_TRUE(log.has(L"Package extraction failed for '3' time, Retrying"));
    EXPECT_FALSE(log.has(L"Package extraction failed for '4' time"));
}

TEST_F(Failure, AnArchivePathThatTheFileSystemRefusesIsNotUnpackedAgain)
{
    product.package(L"Core").entry({std::wstring(300, L'n') + L"/x.txt", "x"});

    EXPECT_EQ(install(onMedia(product)), "failed 127");
    EXPECT_FALSE(log.has(L"Package extraction failed for '1' time, Retrying"));
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, NoSpellingOfAProtectedFolderLetsAManifestDeleteIt)
{
    const std::wstring programs = *OSUtils::GetFolderPathById(FolderId::ProgramFiles);
    const std::wstring users = getParentPath(*OSUtils::GetFolderPathById(FolderId::UserHome));
    const std::wstring theirs = test::writeFile(programs + L"\\Other Vendor\\theirs.dll");
    const std::wstring family = test::writeFile(programs + L"\\Zerva\\Other\\app.exe");
    std::wstring deletions;
    for (const std::wstring& spelling :
         {L"\\\\.\\" + programs, L"//./" + replaceAll(toLowerAscii(programs), L"\\", L"/"), L"\\\\?\\" + users,
          L"\\??\\" + programs + L"\\Zerva", L"\\\\localhost\\C$" + programs.substr(2)})
        deletions += concat(L"<DeleteDirectory target='", spelling, L"' isRecursiveDelete='true'/>");
    product.package(L"Core").commands(deletions);

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_TRUE(test::exists(theirs));
    EXPECT_TRUE(test::exists(family));
}

TEST_F(Failure, ARefusalBeforeAnyTaskChangesNothing)
{
    const Driver withoutArchive = onMedia(product);
    test::removeTree(temp / L"media1\\Core.zip");
    Product huge = product;
    huge.package(L"Core").set(L"ExtractSize", L"1000000000000000");

    EXPECT_EQ(install(withoutArchive), "failed 182");
    EXPECT_EQ(install(Driver(product).media(temp.path())), "failed 107");
    EXPECT_EQ(update(online(product)), "failed 103");
    EXPECT_EQ(update(onMedia(product)), "failed 103");
    EXPECT_EQ(uninstall(product), "failed 101");
    EXPECT_EQ(repair(product), "failed 130");

    const ProgressRecord full = run(WorkflowType::Install, onMedia(huge));
    EXPECT_EQ(full.outcome(), "failed 133");
    EXPECT_THAT(full.message, AllOf(testing::StartsWith(L"11000000000"), HasSubstr(L"#@#")));
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, AFailedCommandUndoesItsPackageButNotThoseBeforeIt)
{
    const test::Recorder program({.exitCode = 3});
    product.package(L"Later").file(L"later.txt", "later");
    Product failing = product;
    failing.package(L"Later").commands(setValue(L"Late", L"1") + runProgram(program.path()));

    const ProgressRecord end = run(WorkflowType::Install, onMedia(failing));

    EXPECT_EQ(end.outcome(), "failed 183");
    EXPECT_THAT(end.message, HasSubstr(L"<Error_Subcode_Details>{" + program.path() + L",3,"));
    EXPECT_EQ(filesOf(product), (FileTree{{L"app.exe", "app"}}));
    EXPECT_EQ(valueOf(L"Home"), L"C:\\Products\\DEMO");
    EXPECT_EQ(valueOf(L"Late"), std::nullopt);
    EXPECT_THAT(recordedPackages(), ElementsAre("DEMO|1.0|Core|1.0"));
    EXPECT_TRUE(test::exists(storedManifest(L"uninstallXml")));
    EXPECT_FALSE(test::exists(storedManifest(L"uninstallXml", L"Later")));
    EXPECT_FALSE(test::exists(storedManifest(L"repairXml", L"Later")));

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, APackageWhoseUninstallManifestCannotBeStoredLeavesNothing)
{
    const std::wstring manifest = storedManifest(L"uninstallXml");
    test::makeFolder(manifest);
    EXPECT_EQ(install(onMedia(product)), "failed 106");
    test::removeTree(manifest);
    EXPECT_THAT(machine(), IsEmpty());

    // Nor when that happens once the commands have run: what they did is undone from the run's own records.
    const test::Recorder program({.exitCode = 1, .stay = true});
    product.package(L"Core").commands(runProgram(program.path()));
    start(WorkflowType::Install, onMedia(product));
    program.waitForCalls(1);
    test::removeTree(manifest);
    test::makeFolder(manifest);
    program.release();
    EXPECT_EQ(finish().outcome(), "failed 106");
    test::removeTree(manifest);
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, AnUpdateWithoutRollbackRecordsNoPackageWhoseFilesAreGone)
{
    product.package(L"Old").file(L"old.txt", "old");
    ASSERT_EQ(install(onMedia(product)), "completed");
    Product next{L"DEMO", L"2.0"};
    next.package(L"Core").file(L"app.exe", "two").commands(failingCommand());

    // The dropped package has its turn first, and its files are gone when the new one fails.
    EXPECT_EQ(update(onMedia(next)), "failed 183");
    EXPECT_FALSE(filesOf(product).contains(L"old.txt"));
    EXPECT_THAT(recordedPackages(), Not(Contains("DEMO|1.0|Old|1.0")));
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, WhatAProductWorksWithoutIsOnlyAWarning)
{
    product.package(L"Core").commands(L"<Touch><Path>[INSTALLDIR]\\missing\\file.txt</Path></Touch>" +
                                      setValue(L"Late", L"1"));

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_TRUE(log.has(L"Warning (Code = 185) executing in command"));
    EXPECT_EQ(valueOf(L"Late"), L"1");
}

TEST_F(Failure, AFailureIsReportedOnlyOnceTheOtherPackagesHaveStopped)
{
    const test::Recorder program({.stay = true});
    product.package(L"Core").commands(runProgram(program.path()) + setValue(L"Late", L"1"));
    product.package(L"Missing").file(L"missing.txt");
    const auto hold = server.hold({.path = "/DEMO/1.0/win64/Missing.xml"});
    const Driver request = online(product);
    test::removeTree(temp / L"site\\DEMO\\1.0\\win64\\Missing.zip");
    std::optional<std::wstring> valueAtEnd;
    progress.onRecord([&](const ProgressRecord&) { valueAtEnd = valueOf(L"Late"); });

    start(WorkflowType::Install, request);
    program.waitForCalls(1);
    hold->release();
    ASSERT_TRUE(test::eventually([&] { return log.has(L"Error occurred in download of package (Name: Missing"); }));
    EXPECT_THAT(progress.records(FELKO_PROGRESS_FAILED), IsEmpty());
    program.release();

    EXPECT_EQ(finish().outcome(), "failed 125");
    EXPECT_EQ(valueAtEnd, L"1");

    // What did arrive is not fetched again.
    server.forgetRequests();
    EXPECT_EQ(install(online(product)), "completed");
    EXPECT_THAT(server.requests({.path = "/DEMO/1.0/win64/Core.zip"}), IsEmpty());
    EXPECT_THAT(recordedPackages(), ElementsAre("DEMO|1.0|Core|1.0", "DEMO|1.0|Missing|1.0"));
}

/// From now on felko.db refuses to change the rows of DEMO and LIB in the table.
void refuse(const std::string& change, const std::string& table)
{
    const std::string row = change == "DELETE" ? "OLD" : "NEW";
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE " + change + " ON " + table + " WHEN " + row +
                        ".SAPCode IN ('DEMO', 'LIB') BEGIN SELECT RAISE(ABORT, 'no'); END");
}

TEST_F(Failure, RecordsThatCannotBeStoredFailTheRun)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll");

    for (const std::string table :
         {"package_installation_info", "product_installation_info", "product_reference_info"}) {
        SCOPED_TRACE(table);
        wipeMachine();
        ASSERT_EQ(install(onMedia(library)), "completed");
        refuse("INSERT", table);

        EXPECT_EQ(install(online(product).dependency(online(library))), "failed 105");
    }
    for (const std::string table : {"package_installation_info", "product_installation_info"}) {
        SCOPED_TRACE(table);
        wipeMachine();
        ASSERT_EQ(install(onMedia(library)), "completed");
        refuse("DELETE", table);
        const std::vector<std::string> before = machine();

        // Nothing is deleted that the records would still name, and the next uninstall does the work.
        EXPECT_EQ(uninstall(library), "failed 105");
        EXPECT_EQ(machine(), before);
        test::RawDatabase()("DROP TRIGGER refuse");
        EXPECT_EQ(uninstall(library), "completed");
        EXPECT_THAT(machine(), IsEmpty());
    }

    // An update without the rollback feature that cannot record its build leaves it on disk, but on record too.
    wipeMachine();
    product.package(L"Kept").file(L"kept.txt", "kept");
    Product next{L"DEMO", L"2.0"};
    next.package(L"Core").file(L"app.exe", "two").file(L"new.txt", "new");
    next.package(L"Kept").set(L"PackageVersion", L"1.0").file(L"kept.txt", "kept");
    next.package(L"Added").file(L"added.txt", "added");
    ASSERT_EQ(install(onMedia(product)), "completed");
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON product_installation_info WHEN NEW.ProductVersion = "
                        "'2.0' BEGIN SELECT RAISE(ABORT, 'no'); END");

    EXPECT_EQ(update(onMedia(next)), "failed 105");
    test::RawDatabase()("DROP TRIGGER refuse");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());

    // Nor does one that cannot hand the package that it keeps over to its build.
    ASSERT_EQ(install(onMedia(product)), "completed");
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON package_installation_meta_info WHEN NEW.PackageName = "
                        "'Kept' AND NEW.ProductVersion = '2.0' BEGIN SELECT RAISE(ABORT, 'no'); END");

    EXPECT_EQ(update(onMedia(next)), "failed 105");
    test::RawDatabase()("DROP TRIGGER refuse");
    EXPECT_THAT(recordedPackages(), Contains("DEMO|1.0|Kept|1.0"));
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Failure, APackageThatCannotBeRecordedIsNotRegisteredWithTheOlderInstaller)
{
    product.package(L"Core").set(L"TovuCoexistenceCode", L"ABC");
    FelkoDBHelper(LumOpenMode::Write).commit();
    const std::wstring pdb = test::databasePath(L"pdb.db");
    LegacyDbHandle created = openPayloadDatabase(LegacyOpenMode::ReadWrite).value;
    closeLegacyDatabase(created);
    // Every registration is noted, also one that the undoing of the package takes back again.
    test::RawDatabase{pdb}("CREATE TABLE registered (id); CREATE TRIGGER noted AFTER INSERT ON payloads "
                           "BEGIN INSERT INTO registered VALUES (NEW.PayloadID); END");

    // Where the uninstall manifest is can be recorded only once the package's files are in place.
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON package_installation_meta_info "
                        "WHEN NEW.Key = 'UninstallLumX' BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(install(onMedia(product)), "failed 105");
    EXPECT_THAT(filesOf(product), IsEmpty());
    EXPECT_THAT(test::RawDatabase(pdb)("SELECT * FROM registered"), IsEmpty());

    test::RawDatabase()("DROP TRIGGER refuse");
    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_THAT(test::RawDatabase(pdb)("SELECT * FROM registered"), ElementsAre("DEMO1.0"));
}

TEST_F(Failure, ABusyOrDamagedDatabaseLeavesRecordedFilesOrNone)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll");
    const test::TestClock noWaitForTheDatabase{1ms};

    ASSERT_EQ(install(onMedia(library)), "completed");
    const std::vector<std::string> before = machine();
    {
        const test::RawDatabase reader;
        reader("BEGIN; SELECT * FROM lum_meta");

        EXPECT_EQ(install(onMedia(product)), "failed 105");
        EXPECT_EQ(uninstall(library), "failed 105");
    }
    EXPECT_EQ(machine(), before);

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_EQ(uninstall(library), "completed");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());

    // A table that only the removal of a package changes.
    ASSERT_EQ(install(onMedia(library)), "completed");
    test::RawDatabase().damageTable("Package_reference_info");
    EXPECT_EQ(uninstall(library), "failed 105");
    EXPECT_EQ(filesOf(library), (FileTree{{L"library.dll", ""}}));
    EXPECT_TRUE(isListedAsProgram("LIB_1_0"));

    // A table that the product's record needs, which is written only once all its packages are in place.
    for (const std::string damage : {"missing", "overwritten"}) {
        SCOPED_TRACE(damage);
        wipeMachine();
        ASSERT_EQ(install(onMedia(library)), "completed");
        const test::RawDatabase database;
        damage == "missing" ? void(database("DROP TABLE product_installation_info"))
                            : database.damageTable("product_installation_info");

        EXPECT_EQ(install(onMedia(product)), "failed 105");
        EXPECT_THAT(filesOf(product), IsEmpty());
        EXPECT_EQ(valueOf(L"Home"), std::nullopt);
    }
}

TEST_F(Failure, AnAlteredOrMissingManifestFailsARepairButNotAnUninstall)
{
    ASSERT_EQ(install(onMedia(product)), "completed");
    for (const wchar_t* folder : {L"repairXml", L"uninstallXml"})
        test::writeFile(storedManifest(folder),
                        toUTF8String(L"<Package><Commands>" + setValue(L"Planted", L"1") + L"</Commands></Package>"));

    EXPECT_EQ(repair(product), "failed 106");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_EQ(valueOf(L"Planted"), std::nullopt);
    EXPECT_THAT(recordedProducts(), IsEmpty());
    EXPECT_TRUE(filesOf(product).contains(L"app.exe"));

    wipeMachine();
    ASSERT_EQ(install(onMedia(product)), "completed");
    test::removeTree(storedManifest(L"repairXml"));
    EXPECT_EQ(repair(product), "failed 106");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

} // namespace
