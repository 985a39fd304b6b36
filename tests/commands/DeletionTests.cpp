#include "commands/ManifestTest.h"

#include "commands/files/DeleteCommands.h"
#include "commands/files/ProtectedPaths.h"
#include "core/ScopeExit.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Registry.h"

using namespace test;
using namespace testing;

namespace {

class Deletion : public ManifestTest {
protected:
    /// Those at and below the install folder.
    std::vector<std::wstring> deletedPaths() const
    {
        std::vector<std::wstring> paths;
        for (const auto& command : commands) {
            if (const std::wstring path = command->getRepairXml(); path.starts_with(installDir))
                paths.push_back(L'.' + path.substr(installDir.size()));
        }
        return paths;
    }

    void run(const std::wstring& elements)
    {
        uninstallRecords = elements;
        uninstall();
    }
};

TEST_F(Deletion, GoesDeepestFirstAndTakesEmptiedAncestorsAlong)
{
    SetFileAttributesW(writeFile(installed(L"a\\b\\file")).c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile(installed(L"a\\Thumbs.db"));
    writeFile(installed(L"cache\\made\\later"));
    writeFile(root / L"Apps\\neighbour");

    run(L"<DeleteDirectory target='[INSTALLDIR]\\cache\\' isRecursiveDelete='true'/>"
        L"<DeleteFile target='[INSTALLDIR]/a/b/file'/><DeleteDirectory target='[INSTALLDIR]\\a\\b\\file'/>"
        L"<DeleteFile target='[INSTALLDIR]\\missing'/>");

    EXPECT_THAT(deletedPaths(), ElementsAre(L".\\cache", L".\\a\\b\\file", L".\\a\\b", L".\\a", L"."));
    EXPECT_FALSE(exists(installDir));
    EXPECT_TRUE(exists(root / L"Apps\\neighbour"));
}

TEST_F(Deletion, KeepsPreferencesOnlyWhenTheClientAsks)
{
    writeFile(installed(L"prefs\\mine"));
    const std::wstring element = L"<DeleteFile target='[INSTALLDIR]\\prefs\\mine' isUserPreferences='true'/>";

    properties.setProperty(L"DeleteUserPreferences", L"false");
    run(element);
    EXPECT_THAT(commands, IsEmpty());

    properties.removeProperty(L"DeleteUserPreferences");
    run(element);
    EXPECT_FALSE(exists(installDir));
}

TEST_F(Deletion, NeverReachesIntoTheCurrentFolder)
{
    writeFile(root / L"Pkg\\unclaimed");
    writeFile(root / L"[Unknown]\\file");
    const std::wstring kept = writeFile(installed(L"kept"));
    const std::wstring previous = getFullPath(L"");
    const ScopeExit restore([&] { SetCurrentDirectoryW(previous.c_str()); });
    SetCurrentDirectoryW(root.path().c_str());

    run(L"<DeleteFile target='Pkg\\unclaimed'/><DeleteFile target='[Unknown]\\file'/><DeleteFile/>"
        L"<DeleteFile target='[INSTALLDIR]\\kept'><target/></DeleteFile><DeleteDirectory target='" +
        root.path().substr(2) + L"' isRecursiveDelete='true'/>");

    EXPECT_THAT(commands, IsEmpty());
    EXPECT_TRUE(exists(kept));
}

TEST_F(Deletion, AProtectedFolderSurvivesEvenARecursiveDelete)
{
    makeFolder(properties.expandString(L"[UserDocuments]\\sub"));
    makeFolder(properties.expandString(L"[ZervaProgramFiles]\\sub"));
    properties.setProperty(L"InstallDir", properties.expandString(L"[ZervaProgramFiles]\\Product"));

    for (const wchar_t* const target : {L"[UserDocuments]", L"[UserDocuments]/sub\\..", L"[UserHome]\\..", L"C:\\",
                                        L"[ZervaProgramFiles]", L"[INSTALLDIR]\\.."}) {
        ASSERT_EQ(generateStored(concat(L"<DeleteDirectory isRecursiveDelete='true' target='", target, L"'/>")),
                  CommandResult::Success);
        for (const auto& command : commands)
            EXPECT_THAT(toUTF8String(command->getRepairXml()), EndsWith("sub")) << target;
    }
}

TEST_F(Deletion, KnowsAProtectedPathInAnySpelling)
{
    const std::wstring programs = properties.getProperty(L"ProgramFiles");
    const std::wstring family = properties.getProperty(L"ZervaProgramFiles");
    const std::wstring family32 = *OSUtils::GetFolderPathById(FolderId::ProgramFilesX86) + L"\\Zerva";
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    const DWORD missing = INVALID_FILE_ATTRIBUTES;
    const std::wstring databases = *OSUtils::GetFolderPathById(FolderId::MakerCommonX86) + L"\\caps";
    makeFolder(family + L"\\Product");
    makeFolderLink(root / L"programs", programs);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1]{};
    DWORD size = std::size(name);
    ASSERT_TRUE(GetComputerNameW(name, &size));
    const std::wstring thisMachine = name;
    wchar_t volumeName[MAX_PATH]{};
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volumeName, MAX_PATH));
    const std::wstring volume = volumeName;
    const struct {
        std::wstring path;
        DWORD attributes;
        bool isProtected;
    } cases[] = {
        {toUpperAscii(programs) + L"\\", missing, true},
        {programs + L"/Maker\\.//App\\../..", missing, true},
        {getParentPath(properties.getProperty(L"UserHome")), missing, true},
        {L"Q:", missing, true},
        {L"C:\\..\\..", missing, true},
        {L"\\\\server\\share", missing, true},
        {L"//server/share/a/../../..", missing, true},
        {*OSUtils::GetMakerLocalAppDataFolder(), folder, true},
        {family + L"\\", folder, true},
        {family + L"\\.", folder, true},
        {family + L"\\Other\\..", folder, true},
        {L"\\\\?\\" + family, folder, true},
        {replaceAll(family, L"\\", L"/"), folder, true},
        {toUpperAscii(family32), folder, true},
        {family + L"\\Product", folder, false},
        {programs + L"\\Maker\\App", folder | FILE_ATTRIBUTE_SYSTEM, true},
        {programs + L"\\Maker\\App", folder, false},
        {programs + L"\\Maker\\App", missing, false},
        {programs + L"\\file", FILE_ATTRIBUTE_SYSTEM, false},
        {L"\\\\server\\share\\a", missing, false},
        {L"\\\\.\\" + programs, folder, true},
        {L"\\\\.\\" + toLowerAscii(family), folder, true},
        {L"//./" + replaceAll(family32, L"\\", L"/"), folder, true},
        {L"\\??\\" + family + L"\\Product\\..", folder, true},
        {L"\\\\.\\C:\\users", folder, true},
        {L"\\\\?\\UNC\\localhost\\C$" + programs.substr(2), folder, true},
        {L"\\\\127.0.0.1\\c$" + family.substr(2), folder, true},
        {L"\\\\" + thisMachine + L"\\C$" + programs.substr(2), folder, true},
        {volume + programs.substr(3), folder, true},
        {L"\\\\.\\" + family + L"\\Product", folder, false},
        {databases, folder, true},
        {databases + L"\\felko.db", 0, false},
        {root / L"programs", folder | FILE_ATTRIBUTE_REPARSE_POINT, true},
        {root / L"programs\\Zerva", folder, true},
        {root / L"programs\\Zerva\\Product", folder, false},
        {L"\\\\.\\PhysicalDrive0", missing, true},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", missing, true},
        {programs + L"::$INDEX_ALLOCATION", folder, true},
        {L"relative\\path", missing, true},
    };
    const ProtectedPaths paths;
    for (const auto& [path, attributes, isProtected] : cases)
        EXPECT_EQ(paths.isProtectedPath(path, attributes), isProtected) << path << ' ' << attributes;
}

TEST_F(Deletion, DocumentsOnAShareAreProtected)
{
    // Wine serves the share \\felko\docs from a folder of its own.
    const std::wstring drive = L"Z:" + replaceAll(hostPath(L"C:\\"), L"/", L"\\");
    const std::wstring devices = getParentPath(removeTrailingSlash(drive));
    makeFolder(devices + L"\\unc\\felko\\docs\\Mine");
    const std::wstring documents = L"\\\\felko\\docs\\Mine";
    ASSERT_TRUE(exists(documents + L"\\"));

    constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const auto point = [&](const std::wstring& folder) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Personal", REG_EXPAND_SZ, folder.c_str(),
                        static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    };
    const std::optional<std::wstring> previous = readRegistryText(HKEY_CURRENT_USER, kShellFolders, L"Personal");
    const ScopeExit restore([&] {
        if (previous)
            point(*previous);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Personal");
    });
    point(documents);

    writeFile(documents + L"\\letter.txt");
    run(concat(L"<DeleteDirectory isRecursiveDelete='true' target='", documents, L"'/>",
               L"<DeleteDirectory isRecursiveDelete='true' target='//felko/docs'/>"));

    EXPECT_THAT(commands, IsEmpty());
    EXPECT_TRUE(exists(documents + L"\\letter.txt"));
}

TEST_F(Deletion, ALinkInTheProductsFoldersNeverTakesWhatItPointsTo)
{
    const std::wstring theirs = writeFile(root / L"Other\\theirs.txt");
    const std::wstring empty = makeFolder(root / L"Empty");
    writeFile(installed(L"own.txt"));
    writeFile(installed(L"cache\\made.txt"));
    makeFolderLink(installed(L"toOther"), root / L"Other");
    makeFolderLink(installed(L"toEmpty"), empty);
    makeFolderLink(installed(L"cache\\toOther"), root / L"Other");
    makeFolderLink(installed(L"cache\\toEmpty"), empty);

    run(L"<DeleteDirectory target='[INSTALLDIR]\\cache' isRecursiveDelete='true'/><DeleteFile "
        L"target='[INSTALLDIR]\\own.txt'/>");

    // Under Wine no link can be opened as itself, so the links and their folders stay; on Windows they go.
    EXPECT_TRUE(exists(theirs));
    EXPECT_TRUE(exists(empty + L"\\"));
    EXPECT_FALSE(exists(installed(L"own.txt")));
    EXPECT_FALSE(exists(installed(L"cache\\made.txt")));
}

TEST_F(Deletion, WhatCannotGoIsNoFailure)
{
    const UniqueFile inUse = lockFile(writeFile(installed(L"held")));

    EXPECT_EQ(JV::DeleteFileCommand(installed(L"held")).execute(), CommandResult::Success);
    EXPECT_TRUE(log.has(L"Unable to delete file"));
    for (const auto depth : {JV::DeleteDepth::OnlyIfEmpty, JV::DeleteDepth::Recursive}) {
        EXPECT_EQ(JV::DeleteDirectoryCommand(installDir, depth).execute(), CommandResult::Success);
        EXPECT_EQ(JV::DeleteDirectoryCommand(installed(L"missing"), depth).execute(), CommandResult::Success);
    }
    EXPECT_TRUE(exists(installed(L"held")));
}

TEST_F(Deletion, AnEmptyFolderThatCannotGoIsAFailure)
{
    const UniqueFile inUse(CreateFileW(makeFolder(installDir).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));

    EXPECT_EQ(JV::DeleteDirectoryCommand(installDir, JV::DeleteDepth::OnlyIfEmpty).execute(),
              CommandResult::FolderDeleteFailed);
}

} // namespace
