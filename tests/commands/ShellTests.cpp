#include "commands/ManifestTest.h"

#include "core/ScopeExit.h"
#include "platform/fs/Paths.h"
#include "platform/system/ComApartment.h"

using namespace test;
using namespace testing;

namespace {

using Shell = ManifestTest;

std::wstring shortcut(std::wstring_view target, std::wstring_view directory, std::wstring_view more = {},
                      std::wstring_view attributes = {})
{
    return concat(L"<Shortcut ", attributes, L"><Target>", target, L"</Target><Directory>", directory, L"</Directory>",
                  more, L"</Shortcut>");
}

std::wstring renaming(std::wstring_view path, std::wstring_view name)
{
    return concat(L"<LocalizeFileName><Path>", path, L"</Path>", englishName(name), L"</LocalizeFileName>");
}

/// Target, arguments, working folder, icon and its index.
std::vector<std::wstring> readLink(const std::wstring& path)
{
    const ComApartment com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) ||
        FAILED(link.As(&file)) || FAILED(file->Load(path.c_str(), STGM_READ)))
        return {};

    wchar_t texts[4][MAX_PATH]{};
    int index = 0;
    link->GetPath(texts[0], MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(texts[1], MAX_PATH);
    link->GetWorkingDirectory(texts[2], MAX_PATH);
    link->GetIconLocation(texts[3], MAX_PATH, &index);
    return {texts[0], texts[1], texts[2], texts[3], std::to_wstring(index)};
}

TEST_F(Shell, AShortcutGetsItsFoldersArgumentsAndIcon)
{
    makeFolder(installDir);
    const std::wstring element =
        shortcut(L"[INSTALLDIR]\\tool.exe", L"[INSTALLDIR]\\menu\\sub\\|--safe a|b",
                 englishName(L"Tool") + L"<IconPath>[INSTALLDIR]\\icons.dll</IconPath><IconIndex>3</IconIndex>");

    ASSERT_EQ(generateElements(element + shortcut(L"[INSTALLDIR]\\tool.exe", L"[INSTALLDIR]\\menu")),
              CommandResult::Success);
    EXPECT_THAT(commandNames(),
                ElementsAre(L"CreateDirectory", L"CreateDirectory", L"CreateSymlink", L"CreateSymlink"));
    ASSERT_EQ(execute(), CommandResult::Success);

    EXPECT_THAT(readLink(installed(L"menu\\sub\\Tool.lnk")),
                ElementsAre(installed(L"tool.exe"), L"--safe a|b", installDir, installed(L"icons.dll"), L"3"));
    EXPECT_THAT(readLink(installed(L"menu\\tool.exe.lnk")),
                ElementsAre(installed(L"tool.exe"), L"", installDir, L"", L"0"));

    ASSERT_EQ(generateElements(element), CommandResult::Success);
    EXPECT_THAT(commandNames(), ElementsAre(L"DeleteFile", L"CreateSymlink"));
}

TEST_F(Shell, AShortcutWithNowhereToGoFailsUnlessItsTargetIsAUsers)
{
    // What would lead into the current folder must not land there, even where the folder exists.
    const std::wstring previous = getFullPath(L"");
    const ScopeExit restore([&] { SetCurrentDirectoryW(previous.c_str()); });
    SetCurrentDirectoryW(root.path().c_str());
    writeFile(root / L"menu\\tool.exe.lnk", "someone's");
    writeFile(root / L"Apps\\escaped.lnk", "someone's");

    const std::pair<std::wstring, std::wstring> places[] = {
        {L"Q:\\absent\\drive", L""},
        {L"[Unknown]\\menu", L""},
        {L"", L""},
        {L"menu", L""},
        {L"|--safe", L""},
        {L"[INSTALLDIR]", englishName(L"..\\escaped")},
        {L"[INSTALLDIR]", englishName(L"sub/escaped")},
        {L"[INSTALLDIR]", englishName(L"..")},
        {L"[INSTALLDIR]", englishName(L".")},
    };
    for (const auto& [directory, name] : places) {
        SCOPED_TRACE(toUTF8String(directory + name));
        ASSERT_EQ(generateElements(shortcut(L"[INSTALLDIR]\\tool.exe", directory, name)), CommandResult::Success);
        EXPECT_THAT(commandNames(), ElementsAre(L"CreateSymlink"));
        EXPECT_EQ(execute(), CommandResult::ShortcutFailed);
        EXPECT_EQ(commands[0]->getErrorDetails().processInfo, installed(L"tool.exe"));

        ASSERT_EQ(generateElements(shortcut(L"[UserDocuments]\\notes.txt", directory, name)), CommandResult::Success);
        EXPECT_EQ(execute(), CommandResult::Success);
    }
    EXPECT_THAT(uninstallRecords, Not(HasSubstr(L"target=\"\"")));
    EXPECT_THAT(readTree(root.path()),
                ElementsAre(Pair(L"Apps\\escaped.lnk", "someone's"), Key(L"extracted\\manifest.lumx"),
                            Pair(L"menu\\tool.exe.lnk", "someone's")));
}

TEST_F(Shell, ARenamingThatWouldLeaveItsFolderFails)
{
    writeFile(installed(L"a.txt"));
    for (const wchar_t* const name : {L"..\\escaped.txt", L"sub/escaped.txt", L"..", L"."}) {
        EXPECT_EQ(generateElements(renaming(L"[INSTALLDIR]\\a.txt", name)), CommandResult::BadArgument) << name;
        EXPECT_THAT(commands, IsEmpty());
    }
}

TEST_F(Shell, ARenamedShortcutIsUninstalledUnlessItIsPermanent)
{
    install({}, shortcut(L"C:\\a.exe", L"[INSTALLDIR]", englishName(L"a")) +
                    renaming(L"[INSTALLDIR]\\a.lnk", L"A1.lnk") +
                    shortcut(L"C:\\b.exe", L"[INSTALLDIR]\\b.v2", englishName(L"b"), L"isPermanent='true'") +
                    renaming(L"[INSTALLDIR]\\b.v2", L"B1.lnk") + shortcut(L"C:\\c.exe", L"[INSTALLDIR]\\c") +
                    renaming(L"[INSTALLDIR]\\c", L"C1"));
    EXPECT_THAT(readTree(installDir), ElementsAre(Key(L"A1.lnk"), Key(L"C1\\c.exe.lnk"), Key(L"b.v2\\B1.lnk")));

    uninstall();
    EXPECT_THAT(readTree(installDir), ElementsAre(Key(L"b.v2\\B1.lnk")));
}

TEST_F(Shell, RenamedFilesAndFoldersKeepTheirPlaceInTheUninstall)
{
    for (const wchar_t* const path : {L"app\\docs\\sub\\guide", L"app\\docs2", L"app\\Same\\a", L"my.ini"})
        stage(path);

    install(asset(L"app", L"[INSTALLDIR]") + asset(L"my.ini", L"[INSTALLDIR]", L"isUserPreferences='true'"),
            renaming(L"[INSTALLDIR]\\docs", L"Manuals") + renaming(L"[INSTALLDIR]\\Manuals\\sub\\guide", L"Guide.txt") +
                renaming(L"[INSTALLDIR]\\my.ini", L"Settings.ini") + renaming(L"[INSTALLDIR]\\Same", L"Same") +
                renaming(L"[INSTALLDIR]\\docs2", L""));
    EXPECT_THAT(readTree(installDir),
                ElementsAre(Key(L"Manuals\\sub\\Guide.txt"), Key(L"Same\\a"), Key(L"Settings.ini"), Key(L"docs2")));
    EXPECT_TRUE(log.has(L"Localized string not found for locale 'en_US'"));

    properties.setProperty(L"DeleteUserPreferences", L"false");
    uninstall();
    EXPECT_THAT(readTree(installDir), ElementsAre(Key(L"Settings.ini")));
    EXPECT_FALSE(exists(installed(L"Manuals")));
}

TEST_F(Shell, OnlyFolderSettingsThatThePackageMadeAreDeleted)
{
    makeFolder(installed(L"ours"));
    writeFile(installed(L"theirs\\Desktop.ini"), "[.ShellClassInfo]\r\nInfoTip=Mine\r\n");

    for (const wchar_t* const folder : {L"ours", L"theirs"}) {
        install({}, concat(L"<FolderIcon><FolderPath>[INSTALLDIR]\\", folder,
                           L"</FolderPath><IconPath>[INSTALLDIR]\\app.ico</IconPath></FolderIcon>"));
        wchar_t icon[MAX_PATH]{};
        GetPrivateProfileStringW(L".ShellClassInfo", L"IconResource", L"", icon, MAX_PATH,
                                 installed(concat(folder, L"\\Desktop.ini")).c_str());
        EXPECT_TRUE(std::wstring_view(icon).starts_with(installed(L"app.ico"))) << icon;
    }

    uninstall();
    EXPECT_THAT(readTree(installDir), ElementsAre(Key(L"theirs\\Desktop.ini")));
}

} // namespace
