#include "WorkflowTest.h"

#include "platform/fs/TempFiles.h"
#include "support/DriveWithoutLists.h"

#include <filesystem>

namespace {

constexpr wchar_t kDriveTemp[] = L"C:\\zervaTemp";

/// What the log target and the download engine keep in the temporary folder between runs.
constexpr std::wstring_view kLogFolder = L"Quarrendel";

/// Wine keeps of a folder's list only what its Unix mode holds, and one made by name grants every user the right to
/// read it. So that is what shows a folder that is not private there.
auto grantsOthersNothing()
{
    return AllOf(Not(HasSubstr(L";;;WD)")), Not(HasSubstr(L";;;BU)")), Not(HasSubstr(L";;;AU)")));
}

/// But for the log folders.
std::vector<std::wstring> entriesOf(const std::wstring& folder)
{
    std::vector<std::wstring> names = test::namesIn(folder);
    std::erase(names, kLogFolder);
    return names;
}

/// The folders of an update that replaces "Core", keeps "Kept", drops "Dropped" and adds "Added".
class WorkFolders : public WorkflowTest {
protected:
    WorkFolders()
    {
        first.package(L"Core").file(L"bin/app.exe", "one").commands(setValue(L"Home", L"[INSTALLDIR]\\bin"));
        first.package(L"Kept").file(L"kept/data.txt", "kept");
        first.package(L"Dropped").file(L"dropped.txt", "dropped");

        for (Product* update : {&second, &failing}) {
            update->package(L"Core").file(L"bin/app.exe", "two");
            update->package(L"Kept").set(L"PackageVersion", L"1.0");
            update->package(L"Added").file(L"added.txt", "added");
            // It replaces "Dropped", so it has its turn only after all the others.
            update->package(L"Dropped").file(L"dropped.txt", "changed");
        }
        failing.package(L"Dropped").commands(failingCommand());
    }

    ~WorkFolders() override
    {
        setTempFolder(temp_);
        if (GetFileAttributesW(kDriveTemp) & FILE_ATTRIBUTE_REPARSE_POINT)
            test::removeFolderLink(kDriveTemp);
    }

    /// The system's own programs take it from these two.
    static void setTempFolder(const std::wstring& folder)
    {
        for (const wchar_t* name : {L"TMP", L"TEMP"})
            SetEnvironmentVariableW(name, folder.c_str());
    }

    /// Any user may put a link at the root of a drive, and then none of the drive's work folders is ours.
    void takeTheSystemDrivesWorkFolder()
    {
        test::makeFolderLink(kDriveTemp, test::makeFolder(temp / L"witness"));
        isDriveTempTaken_ = true;
    }

    std::size_t linesWith(std::wstring_view text) const
    {
        return std::ranges::count_if(
            log.lines(), [&](const test::LogLine& line) { return line.text.find(text) != std::wstring::npos; });
    }

    Driver at(Driver request) const { return installDir_.empty() ? request : request.installDir(installDir_); }

    /// The product's own folder within the one that the request names.
    std::wstring installFolder() const { return installDir_.empty() ? folderOf(first) : installDir_ + L"\\DEMO"; }

    static FileTree firstFiles()
    {
        return {{L"bin\\app.exe", "one"}, {L"dropped.txt", "dropped"}, {L"kept\\data.txt", "kept"}};
    }

    /// Each run of a product's life, as a user makes them, leaves its files whole and no work folder anywhere.
    void liveWholeLife(const std::wstring& noListsTemp)
    {
        const auto expectNoWorkFolder = [&] {
            EXPECT_THAT(entriesOf(noListsTemp), IsEmpty());
            EXPECT_THAT(workFiles(), IsEmpty());
            EXPECT_THAT(entriesOf(kDriveTemp), IsEmpty());
            EXPECT_EQ(test::exists(kDriveTemp), isDriveTempTaken_);
            EXPECT_FALSE(test::exists(noListsTemp.substr(0, 3) + L"zervaTemp"));
        };

        ASSERT_EQ(install(at(onMedia(first))), "completed");
        EXPECT_EQ(treeOf(installFolder()), firstFiles());
        EXPECT_EQ(valueOf(L"Home"), installFolder() + L"\\bin");
        expectNoWorkFolder();

        EXPECT_EQ(update(at(onMedia(failing)).rollback()), "failed 183");
        EXPECT_EQ(treeOf(installFolder()), firstFiles()) << "rolled back";
        EXPECT_EQ(valueOf(L"Home"), installFolder() + L"\\bin");
        expectNoWorkFolder();

        ASSERT_EQ(update(at(onMedia(second)).rollback()), "completed");
        EXPECT_EQ(treeOf(installFolder()), (FileTree{{L"added.txt", "added"},
                                                     {L"bin\\app.exe", "two"},
                                                     {L"dropped.txt", "changed"},
                                                     {L"kept\\data.txt", "kept"}}));
        expectNoWorkFolder();

        ASSERT_EQ(uninstall(second), "completed");
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_FALSE(test::exists(installFolder()));
        expectNoWorkFolder();

        const std::wstring media = test::makeFolder(temp / L"downloaded");
        ASSERT_EQ(run(WorkflowType::Download, online(first).media(media)).outcome(), "completed");
        EXPECT_TRUE(test::exists(media + L"\\Core.zip"));
        expectNoWorkFolder();

        ASSERT_EQ(install(at(online(first))), "completed");
        EXPECT_EQ(treeOf(installFolder()), firstFiles());
        ASSERT_EQ(uninstall(first), "completed");
        EXPECT_THAT(machine(), IsEmpty());
        expectNoWorkFolder();
    }

    Product first{L"DEMO", L"1.0"};
    Product second{L"DEMO", L"2.0"};
    Product failing{L"DEMO", L"2.0"};
    std::wstring installDir_;

private:
    const std::wstring temp_ = *getTempFolder();
    bool isDriveTempTaken_ = false;
};

} // namespace

TEST_F(WorkFolders, AMissingTemporaryFolderIsMadeAgainForAnInstallFromAServerOrFromMedia)
{
    takeTheSystemDrivesWorkFolder();
    for (const bool fromMedia : {false, true}) {
        SCOPED_TRACE(fromMedia ? "from media" : "from a server");
        const std::wstring missing = temp / (fromMedia ? L"gone\\media\\Temp" : L"gone\\server\\Temp");
        setTempFolder(missing);

        ASSERT_EQ(install(fromMedia ? onMedia(first) : online(first)), "completed");
        EXPECT_EQ(filesOf(first), firstFiles());
        EXPECT_THAT(entriesOf(missing), IsEmpty());
        ASSERT_EQ(uninstall(first), "completed");
        EXPECT_THAT(machine(), IsEmpty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp / L"witness"));
}

TEST_F(WorkFolders, ARunWhoseTemporaryFolderCannotBeMadeFailsAndLeavesNothing)
{
    takeTheSystemDrivesWorkFolder();
    const std::wstring underAFile = test::writeFile(temp / L"file") + L"\\Temp";
    setTempFolder(underAFile);

    for (const auto& [fromMedia, outcome] : {std::pair{true, "failed 127"}, std::pair{false, "failed 113"}}) {
        SCOPED_TRACE(outcome);
        const std::wstring line = L"Failed to create the temporary folder " + underAFile + L". Error: ";
        const std::size_t before = linesWith(line);
        EXPECT_EQ(install(fromMedia ? onMedia(first) : online(first)), outcome);
        EXPECT_GT(linesWith(line), before);
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_FALSE(test::exists(folderOf(first))) << "not even an empty install folder";
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp / L"witness"));
}

TEST_F(WorkFolders, ThePackagesAreDownloadedIntoAPrivateFolder)
{
    const auto hold = server.hold({.path = "/DEMO/1.0/win64/Core.zip"});
    start(WorkflowType::Install, online(first));
    ASSERT_TRUE(hold->awaitArrival());
    const std::vector<std::wstring> folders = workFiles();
    EXPECT_THAT(folders, Not(IsEmpty()));
    for (const std::wstring& folder : folders) {
        SCOPED_TRACE(toUTF8String(folder));
        EXPECT_THAT(test::securityOf(folder), grantsOthersNothing());
    }
    hold->release();
    EXPECT_EQ(finish().outcome(), "completed");
}

TEST_F(WorkFolders, AProductLivesItsWholeLifeWithTheTemporaryFolderOnADriveThatKeepsNoAccessLists)
{
    const test::DriveWithoutLists drive;
    setTempFolder(drive / L"tmp");
    liveWholeLife(drive / L"tmp");
    EXPECT_TRUE(log.has(L"tmp keeps no access lists"));
}

TEST_F(WorkFolders, AProductLivesItsWholeLifeOnADriveThatKeepsNoAccessLists)
{
    const test::DriveWithoutLists drive;
    setTempFolder(drive / L"tmp");
    installDir_ = drive / L"Trial";
    liveWholeLife(drive / L"tmp");
    EXPECT_TRUE(log.has(L"The drive of " + installFolder()));
    EXPECT_TRUE(log.has(L"keeps no access lists, applying fallback to temp location"));
}

TEST_F(WorkFolders, WithoutAPrivatePlaceAnywhereAProductLivesItsWholeLifeInUnlistedFolders)
{
    const test::DriveWithoutLists drive;
    takeTheSystemDrivesWorkFolder();
    setTempFolder(drive / L"tmp");
    installDir_ = drive / L"Trial";
    liveWholeLife(drive / L"tmp");
    EXPECT_TRUE(std::filesystem::is_empty(temp / L"witness"));
}
