#include "catalogue/ProductRun.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/FileIO.h"
#include "platform/fs/TempFiles.h"
#include "support/DriveWithoutLists.h"
#include "support/Signing.h"

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

const std::wstring kFolder = L"C:\\Products\\DEMO";
const std::wstring kShared = L"C:\\Products\\Shared";
const std::wstring kDriveTemp = L"C:\\zervaTemp";

/// An update of a build that owns two files in its own folder, and one in a folder that it shares with others.
class ProductBackup : public ProductTest {
protected:
    ProductBackup()
    {
        removeTree(kDriveTemp);
        ProductRun(simpleProduct()).finish();
        for (const std::wstring& file : {kFolder + L"\\a.txt", kFolder + L"\\sub\\b.txt", kShared + L"\\ours.txt"})
            writeFile(file, toUTF8String(file));
        writeFile(kShared + L"\\theirs.txt");
        makeFolder(kDriveTemp);
        original = readTree(L"C:\\Products");
        begin(simpleProduct(L"2.0"));
    }

    void begin(const Product& product, const RunOptions& options = {})
    {
        PackageInfo& installed = *run.emplace(product, options).select()->installedProductInfo()->packages.at(0);
        const std::string manifest = R"(<Package><Commands>
            <DeleteFile target="[INSTALLDIR]\a.txt"/><DeleteFile target="[INSTALLDIR]\sub\b.txt"/>
            <DeleteFile target="C:\Products\Shared\ours.txt"/></Commands></Package>)";
        writeFile(installed.uninstallManifest.path, manifest);
        installed.uninstallManifest.sha256 = fromUTF8String(hexDigest(Digest::Sha256, manifest));
        installed.targetFolders = {L"[INSTALLDIR]", L"[INSTALLDIR]\\sub", L"[ProgramFiles]", kShared + L"\\ours.txt"};
    }

    ApplicationManager& product() { return run->product; }

    FileTree original;
    std::optional<ProductRun> run;
};

} // namespace

TEST_F(ProductBackup, PutsFoldersAndSingleFilesBackAndThenGoes)
{
    for (const WorkflowType type : {WorkflowType::Install, WorkflowType::Uninstall}) {
        begin(simpleProduct(type == WorkflowType::Install ? L"2.0" : L"1.0"), {.type = type});
        product().backupFolders();
        EXPECT_EQ(readTree(kDriveTemp).size(), 3U);
        removeTree(kFolder);
        writeFile(kShared + L"\\ours.txt", "new");

        EXPECT_EQ(product().rollbackFolders(), L"");
        EXPECT_EQ(readTree(L"C:\\Products"), original);
        run.reset();
        EXPECT_THAT(readTree(kDriveTemp), IsEmpty());
    }
}

TEST_F(ProductBackup, KeepsACopyThatItCouldNotPutBack)
{
    product().backupFolders();
    removeTree(L"C:\\Products");
    const UniqueFile inUse = openForReading(writeFile(kFolder + L"\\a.txt", "new"), 0);

    EXPECT_THAT(product().rollbackFolders(), testing::AllOf(testing::StartsWith(L"Rollback failed for DEMOSource: "),
                                                            HasSubstr(kFolder + L"\\a.txt")));
    EXPECT_TRUE(exists(kFolder + L"\\sub\\b.txt") && exists(kShared + L"\\ours.txt"));

    run.reset();
    EXPECT_THAT(readTree(kDriveTemp), ElementsAre(testing::Pair(testing::EndsWith(L"a.txt"), original[L"DEMO\\a.txt"]),
                                                  testing::Key(testing::EndsWith(L"b.txt"))));
}

TEST_F(ProductBackup, FailsForAFileThatItCannotReadAndLeavesNoHalfCopy)
{
    const UniqueFile inUse = openForReading(kFolder + L"\\sub\\b.txt", 0);
    const JV::CException failure = failureOf([&] { product().backupFolders(); });

    EXPECT_EQ(failure.code(), Status::BackupFailed);
    EXPECT_THAT(failure.message(), HasSubstr(L"b.txt"));
    EXPECT_THAT(readTree(kDriveTemp), IsEmpty());
}

TEST_F(ProductBackup, CopiesNothingThatIsGoneAndNothingAfterACancel)
{
    removeTree(kFolder);
    product().backupFolders();
    EXPECT_EQ(readTree(kDriveTemp).size(), 1U);

    begin(simpleProduct(L"2.0"));
    run->state.cancel();
    product().backupFolders();
    EXPECT_THAT(readTree(kDriveTemp), IsEmpty());
}

TEST_F(ProductBackup, UndoesTheNewestInstallFirstAndThenRepairsTheOldBuild)
{
    Product next = simpleProduct(L"2.0");
    next.package(L"Core").set(L"PackageVersion", L"1.0");
    next.package(L"New");
    next.package(L"NotBegun");
    begin(next);
    const std::size_t earlierTasks = run->tasks().size();
    product().addRollbackPackage(*product().taskPackages().at(0));
    product().addRollbackPackage(*product().taskPackages().at(1));

    EXPECT_EQ(product().queueRollbackTasks(*run), 2U);
    product().queueRepairTasks(*run);

    EXPECT_THAT(std::span(run->tasks()).subspan(earlierTasks),
                ElementsAre(L"Rollback New", L"Rollback Core (db)", L"Repair Core"));
    EXPECT_THAT(run->started, ElementsAre(L"New", L"Core"));
    EXPECT_THAT(product().taskPackages(), ElementsAre(product().installedProductInfo()->packages.at(0).get()));
}

TEST_F(ProductBackup, OnlyTheLibrarysOwnWorkFoldersGoWithTheProductEvenAfterARollback)
{
    const TempFolder folder;
    Product next = simpleProduct(L"2.0");
    next.package(L"FromMedia");
    begin(next);
    PackageInfo& downloaded = *product().taskPackages().at(0);
    downloaded.downloadDir = makeFolder(folder / L"own");
    downloaded.ownsDownloadDir = true;
    downloaded.extractDir = getExtractDirectory(downloaded);
    product().taskPackages().at(1)->downloadDir = makeFolder(folder / L"clients");

    const std::wstring extracted = writeFile(downloaded.extractDir + L"\\file");
    EXPECT_THAT(extracted, testing::StartsWith(kDriveTemp + L"\\ETR"));
    product().queueRepairTasks(*run);
    run.reset();

    EXPECT_FALSE(exists(extracted));
    EXPECT_FALSE(exists(folder / L"own"));
    EXPECT_TRUE(exists(folder / L"clients"));
}

TEST_F(ProductBackup, AWorkFolderTakesNoAccessListFromADriveThatKeepsNone)
{
    const DriveWithoutLists drive;
    PackageInfo& package = *product().taskPackages().at(0);
    package.parent().setInstallDir(makeFolder(drive / L"Trial"));
    product().setProperty(L"INSTALLDIR", drive / L"Trial");

    // Such a drive shows a list that lets everybody do anything.
    const std::wstring folder = getExtractDirectory(package);
    EXPECT_THAT(folder, testing::StartsWith(*getTempFolder() + L"\\ETR"));
    EXPECT_THAT(securityOf(folder), testing::Not(HasSubstr(L";;;WD)")));
    EXPECT_FALSE(exists(drive / L"zervaTemp"));
    deleteWorkFolder(folder);
}
