#include "core/FileIO.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/StandardPath.h"
#include "platform/system/ComApartment.h"
#include "platform/system/OSUtils.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using namespace FileUtils;

namespace {

class FileOperations : public testing::Test {
protected:
    const test::LogCapture log_;
    const test::TempFolder folder_;
};

} // namespace

TEST_F(FileOperations, TakesPathsApart)
{
    EXPECT_EQ(NormalizePath(L"C:/a/b//"), L"C:\\a\\b");
    EXPECT_EQ(GetParentDirectory(L"C:\\a\\b\\"), L"C:\\a");
    EXPECT_EQ(GetParentDirectory(L"C:\\a"), L"C:\\");
    EXPECT_EQ(GetParentDirectory(L"C:\\"), std::nullopt);
    EXPECT_EQ(GetRelativePath(L"C:\\a", L"c:/A/b/c"), L"b/c");
    EXPECT_EQ(GetRelativePath(L"C:\\a", L"C:\\b\\c"), L"");
    EXPECT_EQ(GetRelativePath(L"C:\\x\\ext", L"C:\\x\\extracted\\a"), L"");
    EXPECT_EQ(GetRelativePath(L"C:\\x\\ext\\", L"C:\\x\\\\EXT\\a"), L"a");
    for (const auto name : {L"", L".", L"..", L".. ", L"a\\b", L"a/b", L"C:a", L"a\nb"})
        EXPECT_FALSE(IsPlainName(name)) << name;
    EXPECT_TRUE(IsPlainName(L"a..b 1.0"));
}

TEST_F(FileOperations, AFailedAppendNeverLeavesTheParent)
{
    std::wstring path = L"C:\\a";
    EXPECT_TRUE(AppendPath(path, L"..\\b"));
    EXPECT_FALSE(AppendPath(path, L""));
    EXPECT_EQ(path, L"C:\\b");
    EXPECT_FALSE(AppendPath(path, std::wstring(MAX_PATH, L'x')));
    EXPECT_EQ(path, L"");
}

TEST_F(FileOperations, BringsEverySpellingToOneStandardForm)
{
    const auto nameOfThisMachine = [](COMPUTER_NAME_FORMAT format) {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 256]{};
        DWORD size = std::size(name);
        GetComputerNameExW(format, name, &size);
        return std::wstring(name);
    };
    wchar_t volume[MAX_PATH]{};
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volume, MAX_PATH));

    const struct {
        std::wstring spelling;
        std::optional<std::wstring> standard;
    } cases[] = {
        {L"C:\\Program Files", L"C:\\Program Files"},
        {L"\\\\.\\C:\\Program Files", L"C:\\Program Files"},
        {L"//./c:/program files/", L"c:\\program files"},
        {L"\\\\?\\C:\\a\\..\\b", L"C:\\b"},
        {L"\\??\\C:\\a", L"C:\\a"},
        {L"C:", L"C:\\"},
        {L"C:\\..\\..\\", L"C:\\"},
        {L"C:\\a\\b. .", L"C:\\a\\b"},
        {L"\\\\.\\C:\\a\\b.", L"C:\\a\\b"},
        {L"\\\\?\\C:\\a\\b.", L"C:\\a\\b."},
        {L"\\\\server\\share\\a\\..\\..", L"\\\\server\\share"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
        {L"\\\\.\\UNC\\localhost\\C$\\a", L"C:\\a"},
        {L"\\\\LOCALHOST\\c$\\a\\.", L"c:\\a"},
        {L"\\\\127.0.0.1\\C$", L"C:\\"},
        {L"\\\\127.1\\C$\\a", L"C:\\a"},
        {L"\\\\0--1.ipv6-literal.net\\C$\\a", L"C:\\a"},
        {L"\\\\" + nameOfThisMachine(ComputerNameNetBIOS) + L"\\C$\\a", L"C:\\a"},
        {L"\\\\" + nameOfThisMachine(ComputerNameDnsHostname) + L"\\C$\\a", L"C:\\a"},
        {std::wstring(volume) + L"a\\b", L"C:\\a\\b"},
        {std::wstring(volume, wcslen(volume) - 1), L"C:\\"},
        {L"", std::nullopt},
        {L"a\\b", std::nullopt},
        {L"\\a", std::nullopt},
        {L"C:a", std::nullopt},
        {L"\\\\server", std::nullopt},
        {L"\\\\\\share\\a", std::nullopt},
        {L"\\\\.\\PhysicalDrive0", std::nullopt},
        {L"\\\\.\\pipe\\name", std::nullopt},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a", std::nullopt},
        {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\a", std::nullopt},
        {L"\\\\localhost\\share\\a", std::nullopt},
        {L"\\\\127.0.0.1\\C$x\\a", std::nullopt},
        {L"C:\\Program Files::$INDEX_ALLOCATION", std::nullopt},
        {L"C:\\a:stream\\b", std::nullopt},
    };
    for (const auto& [spelling, standard] : cases)
        EXPECT_EQ(StandardPath(spelling), standard) << toUTF8String(spelling);
}

TEST_F(FileOperations, FollowsEveryLinkToTheFinalPath)
{
    const std::wstring target = test::makeFolder(folder_ / L"target\\sub");
    test::makeFolderLink(folder_ / L"link", folder_ / L"target");
    const std::wstring final = *FinalStandardPath(folder_.path());

    const struct {
        std::wstring spelling;
        std::wstring final;
    } cases[] = {
        {folder_ / L"link", final + L"\\target"},
        {folder_ / L"link\\sub\\..\\sub", final + L"\\target\\sub"},
        {L"\\\\.\\" + folder_ / L"link\\missing\\file", final + L"\\target\\missing\\file"},
        {folder_ / L"missing\\..\\link\\x", final + L"\\target\\x"},
        {L"Q:\\missing", L"Q:\\missing"},
    };
    for (const auto& [spelling, expected] : cases) {
        const auto resolved = FinalStandardPath(spelling);
        ASSERT_TRUE(resolved) << toUTF8String(spelling);
        EXPECT_TRUE(equalsNoCase(*resolved, expected)) << toUTF8String(*resolved) << " for " << toUTF8String(spelling);
    }
    EXPECT_EQ(FinalStandardPath(L"\\\\.\\pipe\\name"), std::nullopt);
}

TEST_F(FileOperations, RefusesAProtectedFolderHoweverItIsSpelt)
{
    const std::wstring home = *OSUtils::GetFolderPathById(FolderId::UserHome);
    const std::wstring witness = test::writeFile(home + L"\\witness.txt");
    for (const std::wstring& spelling :
         {home, toUpperAscii(home), home + L"\\", replaceAll(home, L"\\", L"/"), home + L"\\Documents\\..",
          home + L"\\.", L"\\\\?\\" + home, std::wstring(L"C:/"), std::wstring(L"c:"), std::wstring(L"C:\\users\\.."),
          std::wstring(L"\\\\server\\share\\"), L"\\\\.\\" + home, L"//./" + toLowerAscii(home),
          L"\\\\localhost\\C$" + home.substr(2), std::wstring(L"\\\\.\\pipe\\felko")}) {
        // Should this fail, the deletion must not be tried.
        ASSERT_TRUE(IsProtectedFolder(spelling)) << toUTF8String(spelling);
        EXPECT_TRUE(IsZervaSpecialPath(spelling)) << toUTF8String(spelling);
        EXPECT_FALSE(DeleteDirectory(spelling, {.recursive = true}));
    }
    EXPECT_FALSE(DeleteDirectory(L"", {.recursive = true}));
    EXPECT_TRUE(test::exists(witness));

    EXPECT_TRUE(IsZervaSpecialPath(L"c:/program files/common files/"));
    EXPECT_TRUE(IsZervaSpecialPath(folder_ / L"missing"));
    EXPECT_FALSE(IsZervaSpecialPath(folder_.path()));
    EXPECT_FALSE(IsProtectedFolder(folder_.path()));
}

TEST_F(FileOperations, ADeletionNeverFollowsALink)
{
    const std::wstring kept = test::writeFile(folder_ / L"target\\kept.txt");
    const std::wstring doomed = test::writeFile(folder_ / L"tree\\sub\\doomed.txt");
    test::makeFolderLink(folder_ / L"tree\\link", folder_ / L"target");
    const std::wstring empty = test::makeFolder(folder_ / L"empty");
    test::makeFolderLink(folder_ / L"tree\\sub\\toEmpty", empty);
    EXPECT_EQ(GetReparsePointState(folder_ / L"tree\\link\\kept.txt", true), ReparsePointState::Parent);
    EXPECT_EQ(ResolveFinalPath(kept), kept);

    for (const auto path : {L"tree\\link", L"tree\\link\\", L"tree"}) {
        DeleteDirectory(folder_ / path, {.recursive = true});
        EXPECT_TRUE(test::exists(kept)) << path;
        EXPECT_TRUE(test::exists(empty + L"\\")) << path;
    }
    EXPECT_FALSE(test::exists(doomed));
}

TEST_F(FileOperations, ADeletionListsWhatStays)
{
    const std::wstring tree = folder_ / L"tree";
    const std::wstring readOnly = test::writeFile(tree + L"\\sub\\read-only.txt");
    test::writeFile(tree + L"\\plain.txt");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);

    std::vector<std::wstring> failures;
    EXPECT_FALSE(DeleteDirectoryAtPath(tree, failures, {.recursive = true}));
    EXPECT_THAT(failures,
                ElementsAre(readOnly, L"RemoveDirectoryFailed:" + tree + L"\\sub", L"RemoveDirectoryFailed:" + tree));
    EXPECT_FALSE(DeleteFileAtPath(tree, true));

    EXPECT_TRUE(DeleteDirectory(tree, {.recursive = true, .clearReadOnly = true}));
    EXPECT_TRUE(DeleteFileAtPath(readOnly, false));
}

TEST_F(FileOperations, AScratchFolderGoesHoweverDeepItsTree)
{
    // Deeper than any whole path reaches, as moves can make it: each level is put on top of the others.
    const std::wstring tree = folder_ / L"tree";
    const std::wstring bottom = tree + L"\\chain";
    SetFileAttributesW(test::writeFile(bottom + L"\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    test::writeFile(tree + L"\\~1\\taken.txt");
    for (int level = 0; level < 1000; ++level) {
        const std::wstring next = tree + L"\\next";
        ASSERT_TRUE(CreateDirectoryW(next.c_str(), nullptr) && MoveFileW(bottom.c_str(), (next + L"\\chain").c_str()) &&
                    MoveFileW(next.c_str(), bottom.c_str()));
        test::writeFile(bottom + L"\\file.txt");
    }

    EXPECT_TRUE(DeleteScratchFolder(tree));
    EXPECT_FALSE(test::exists(tree));

    // Wine cannot remove a link, but what a link leads to stays in any case.
    const std::wstring outside = test::writeFile(folder_ / L"outside\\sub\\kept.txt");
    test::makeFolderLink(tree + L"\\a\\b\\link", folder_ / L"outside");
    DeleteScratchFolder(tree);
    EXPECT_TRUE(test::exists(outside));
    EXPECT_TRUE(test::exists(folder_ / L"outside\\sub"));
}

TEST_F(FileOperations, ThreadsMayCreateOneFolderTogether)
{
    for (int round = 0; round < 30; ++round) {
        const std::wstring path = folder_ / (std::to_wstring(round) + L"\\a\\b\\c");
        std::vector<Thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.push_back(startThread([&] { EXPECT_TRUE(CreateDirectoryAtPath(path)); }));
    }
    EXPECT_FALSE(CreateDirectoryAtPath(test::writeFile(folder_ / L"file")));
}

TEST_F(FileOperations, ReadsAndWritesTexts)
{
    const std::wstring path = folder_ / L"text.txt";
    ASSERT_TRUE(CreateFileWithContentAtPath(path, L"\u20AC\n"));
    EXPECT_EQ(ReadFileToBuffer(path), "\xE2\x82\xAC\n");
    EXPECT_EQ(ReadFileToBuffer(path, 2), "\xE2\x82");

    EXPECT_EQ(ReadFileContent(test::writeFile(path, "\xEF\xBB\xBF"
                                                    "a\r\nb")),
              L"a\nb");
    EXPECT_EQ(ReadFileContent(test::writeFile(path, std::string("\xFF\xFE"
                                                                "a\0",
                                                                4))),
              L"a");
    EXPECT_EQ(ReadFileContent(test::writeFile(path)), L"");
    EXPECT_EQ(ReadFileToBuffer(path), std::nullopt);

    EXPECT_FALSE(CreateFileWithContentAtPath(L"Z:\\dev\\full", L"no room"));
    EXPECT_FALSE(CreateFileWithContentAtPath(folder_ / L"missing\\text.txt", L""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileOperations, ReadsTheStartOfAFileOfFourGibibytes)
{
    const std::wstring path = test::writeFile(folder_ / L"huge.bin", "head");
    {
        const UniqueFile file = openFile(path, GENERIC_WRITE, 0, OPEN_EXISTING);
        ASSERT_TRUE(seekTo(file, 1ull << 32) && SetEndOfFile(file.get()));
    }
    EXPECT_EQ(ReadFileToBuffer(path, 4), "head");
}

TEST_F(FileOperations, RenamesOntoAnExistingFileAndAcrossVolumes)
{
    const std::wstring target = test::writeFile(folder_ / L"target", "old");
    EXPECT_TRUE(RenamePath(test::writeFile(folder_ / L"source", "new"), target));
    EXPECT_FALSE(RenamePath(folder_ / L"source", target));
    EXPECT_EQ(test::readFile(target), "new");

    const std::wstring otherVolume = L"Z:\\dev\\shm\\felko-" + GetFileName(folder_.path());
    EXPECT_TRUE(RenamePath(target, otherVolume));
    EXPECT_EQ(ReadFileToBuffer(otherVolume), "new");
    test::removeTree(otherVolume);
}

TEST_F(FileOperations, ListsFilesByExtension)
{
    for (const auto name : {L"a.lumx", L".lumx", L"B.LUMX", L"sub\\c.lumx"})
        test::writeFile(folder_ / name);
    EXPECT_THAT(GetFilesInDirectory(folder_.path(), L"lumx", false), ElementsAre(folder_ / L"a.lumx"));
    EXPECT_THAT(GetFilesInDirectory(folder_.path(), L".lumx", true),
                ElementsAre(folder_ / L"a.lumx", folder_ / L"sub\\c.lumx"));
}

TEST_F(FileOperations, ResolvesShortcutsAndLongPaths)
{
    const std::wstring deep = test::makeFolder(folder_ / (std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b')));
    // Wine cannot name so long a path, which must then be a failure and not an empty or cut answer.
    EXPECT_EQ(ResolveFinalPath(deep + L"\\.").value_or(deep), deep);
    EXPECT_EQ(ResolveFinalPath(folder_ / L"missing"), std::nullopt);

    const ComApartment com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)));
    link->SetPath(folder_.path().c_str());
    link.As(&file);
    ASSERT_HRESULT_SUCCEEDED(file->Save((folder_ / L"to.lnk").c_str(), TRUE));
    EXPECT_EQ(ResolveFinalPath(folder_ / L"to.lnk"), folder_.path());
}

TEST_F(FileOperations, ReadsVersionResources)
{
    const std::wstring library = L"C:\\windows\\system32\\kernel32.dll";
    FileVersion version{};
    ASSERT_TRUE(GetFileVersion(library, version));
    EXPECT_EQ(version[0], 10u);
    EXPECT_TRUE(GetFileVersionString(library).value().starts_with(L"10.0."));

    const std::wstring plain = test::writeFile(folder_ / L"plain.exe", "MZ");
    EXPECT_FALSE(GetFileVersion(plain, version));
    EXPECT_EQ(GetFileVersionString(plain), std::nullopt);
}
