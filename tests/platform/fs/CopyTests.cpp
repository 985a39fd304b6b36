#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/PermissionCopy.h"
#include "platform/system/ComApartment.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using namespace FileUtils;
using test::FileTree;

namespace {

class Copies : public testing::Test {
protected:
    const test::LogCapture log_;
    const test::TempFolder source_;
    const test::TempFolder target_;
};

} // namespace

TEST_F(Copies, AFileReplacesAReadOnlyOneAndComesOutNormal)
{
    const std::wstring source = test::writeFile(source_ / L"b.txt", "new");
    const std::wstring target = test::writeFile(target_ / L"b.txt", "old");
    for (const std::wstring& file : {source, target})
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_FALSE(CopyFileFromSourceToDestination(source_ / L"missing", target));
    EXPECT_EQ(test::readFile(target), "old");
    EXPECT_TRUE(CopyFileFromSourceToDestination(source, target));
    EXPECT_FALSE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(CopyFileToFolder(source, target_ / L"x\\y"));
    EXPECT_EQ(test::readTree(target_.path()), (FileTree{{L"b.txt", "new"}, {L"x\\y\\b.txt", "new"}}));
}

TEST_F(Copies, AFileCopiedOntoItselfSurvives)
{
    const std::wstring file = test::writeFile(source_ / L"only.txt", "copy");
    test::makeFolderLink(target_ / L"link", source_.path());

    EXPECT_TRUE(CopyFileFromSourceToDestination(file, toUpperAscii(file)));
    EXPECT_TRUE(CopyFileToFolder(file, target_ / L"link"));
    EXPECT_EQ(test::readFile(file), "copy");
}

TEST_F(Copies, ASourceThatCannotBeReadDoesNotCostTheTarget)
{
    const std::wstring target = test::writeFile(source_ / L"target", "old");
    const UniqueFile held = openForReading(test::writeFile(source_ / L"held", "new"), 0);
    const std::pair<std::wstring, DWORD> cases[] = {{source_ / L"held", ERROR_SHARING_VIOLATION},
                                                    {test::makeFolder(source_ / L"folder"), ERROR_ACCESS_DENIED}};
    for (const auto& [source, error] : cases) {
        EXPECT_FALSE(FileUtils::CopyFileFromSourceToDestination(source, target));
        EXPECT_EQ(GetLastError(), error);
        ASSERT_TRUE(test::exists(target));
    }
}

TEST_F(Copies, TheShellMergesFoldersAndRenamesFiles)
{
    const std::wstring file = test::writeFile(source_ / L"x", "1");
    test::writeFile(source_ / L"sub\\y", "new");
    test::makeFolder(source_ / L"empty");
    test::writeFile(target_ / L"sub\\y", "old");
    test::writeFile(target_ / L"sub\\z", "3");

    EXPECT_TRUE(utilCopySrcFolderToDstFolderEx(source_.path(), target_.path()));
    EXPECT_TRUE(utilCopySrcFileToDstFileEx(file, target_ / L"renamed", false));
    EXPECT_EQ(test::readTree(target_.path()),
              (FileTree{{L"x", "1"}, {L"renamed", "1"}, {L"sub\\y", "new"}, {L"sub\\z", "3"}}));
    EXPECT_TRUE(IsDirectory(target_ / L"empty"));
}

TEST_F(Copies, AShellCopyThatFailsSaysSo)
{
    const std::wstring file = test::writeFile(source_ / L"x", "1");
    EXPECT_FALSE(utilCopySrcFolderToDstFolderEx(file, target_.path()));
    EXPECT_TRUE(log_.has(L"is not a directory"));
    {
        const ComApartment freeThreaded(COINIT_MULTITHREADED);
        EXPECT_FALSE(CopyPrimitiveEx(file, target_ / L"x"));
    }
    const UniqueFile held = openForReading(file, 0);
    EXPECT_FALSE(utilCopySrcFolderToDstFolderEx(source_.path(), target_.path()));
    EXPECT_TRUE(log_.has(L"Setting permissions for admin & retrying for folder"));
    EXPECT_TRUE(log_.has(L"Failure in copy files"));
    EXPECT_EQ(test::readTree(target_.path()), FileTree());
}

TEST_F(Copies, ABackupRepairsItsTargetAndSurvivesALoop)
{
    const std::wstring file = test::writeFile(source_ / L"sub\\a", "1");
    test::makeFolderLink(source_ / L"sub\\loop", source_.path());
    test::setHostMode(target_.path(), L"555");

    EXPECT_TRUE(copyPathWithPermissions(file, target_.path()));
    EXPECT_TRUE(copyPathWithPermissions(source_.path(), target_ / L"copy"));
    EXPECT_EQ(test::readTree(target_.path()), (FileTree{{L"a", "1"}, {L"copy\\sub\\a", "1"}}));
    EXPECT_FALSE(log_.has(L"failed"));
}

TEST_F(Copies, AFailedBackupNamesTheFileHoweverDeep)
{
    const std::wstring locked = test::writeFile(source_ / L"a\\b\\locked");
    test::writeFile(source_ / L"z", "later");
    const UniqueFile held = openForReading(locked, 0);

    for (const bool continueOnError : {false, true}) {
        const CopyOutcome outcome = copyPathWithPermissions(source_.path(), target_.path(), {{}, continueOnError});
        EXPECT_FALSE(outcome);
        EXPECT_TRUE(outcome.errorText.starts_with(
            concat(L"Source: ", locked, L"; Destination: ", target_ / L"a\\b\\locked", L"; ErrorString: Error 32 ")))
            << toUTF8String(outcome.errorText);
        EXPECT_EQ(test::exists(target_ / L"z"), continueOnError);
    }
}

TEST_F(Copies, AnIncompleteBackupNeverPassesForAGoodOne)
{
    const CopyControl goOn{.continueOnError = true};
    EXPECT_FALSE(copyDirectoryWithPermissions(source_.path(), test::writeFile(target_ / L"file") + L"\\below", goOn));

    test::setHostMode(test::makeFolder(source_ / L"secret"), L"111");
    EXPECT_TRUE(contains(copyDirectoryWithPermissions(source_.path(), target_.path(), goOn).errorText, L"\\secret;"));
}

TEST_F(Copies, ABackupStopsAtTheNextEntry)
{
    for (const wchar_t* name : {L"a\\1", L"a\\2", L"b"})
        test::writeFile(source_ / name);
    const auto afterFirstFile = [&] { return test::exists(target_ / L"a\\1"); };

    EXPECT_TRUE(copyDirectoryWithPermissions(source_.path(), target_.path(), {afterFirstFile}));
    EXPECT_EQ(test::readTree(target_.path()), (FileTree{{L"a\\1", ""}}));
}
