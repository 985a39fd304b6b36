#include "commands/ManifestTest.h"

#include "commands/SetPermissionCommand.h"
#include "core/ScopeExit.h"
#include "platform/fs/Paths.h"
#include "support/Failures.h"

using namespace test;
using namespace testing;

namespace {

using Generation = ManifestTest;

constexpr wchar_t kTouch[] = L"<Touch><Path>[INSTALLDIR]\\a</Path></Touch>";

TEST_F(Generation, RefusesAManifestThatCannotBeRead)
{
    EXPECT_EQ(generateFromFile(root / L"missing.lumx"), CommandResult::BadManifest);
    EXPECT_EQ(generateFromFile(writeFile(root / L"cut.lumx", "<Package><Commands>")), CommandResult::BadManifest);
}

TEST_F(Generation, OrdersAssetsThenElementsThenDeletions)
{
    stage(L"a");
    writeFile(root / L"old");
    const std::wstring elements = concat(L"<DeleteFile target='", root / L"old", L"'/><Unknown/><!-- note -->", kTouch,
                                         L"<MoveFile source='[INSTALLDIR]\\a' target='[INSTALLDIR]\\b'/>");

    ASSERT_EQ(generate(asset(L"a", L"[INSTALLDIR]"), elements), CommandResult::Success);

    std::vector<std::wstring> names = commandNames();
    std::erase(names, L"DeleteDirectory");
    EXPECT_THAT(names, ElementsAre(L"MoveFile", L"Touch", L"MoveFile", L"DeleteFile"));
    EXPECT_TRUE(log.has(L"Invalid command 'Unknown'"));
}

TEST_F(Generation, AFaultyElementEndsAnInstallButNotAnUninstall)
{
    const std::pair<const wchar_t*, CommandResult> cases[] = {
        {L"<Touch/>", CommandResult::BadManifest},
        {L"<MoveFile/>", CommandResult::BadArgument},
        {L"<MoveFile source='[INSTALLDIR]\\a' target='[Unknown]\\a'/>", CommandResult::BadArgument},
        {L"<MoveFile source='[INSTALLDIR]\\a' target='a'/>", CommandResult::BadArgument},
        {L"<MoveFile source='C:a' target='[INSTALLDIR]\\a'/>", CommandResult::BadArgument},
        {L"<LocalizeFileName><Path>[Unknown]\\a</Path><Name><Language locale='en_US'>b</Language></Name>"
         L"</LocalizeFileName>",
         CommandResult::BadArgument},
        {L"<InstallUserPref><Path/></InstallUserPref>", CommandResult::BadManifest},
        {L"<FolderIcon><IconPath>a.ico</IconPath></FolderIcon>", CommandResult::BadArgument},
        {L"<LocalizeDisplayName><Path>a</Path></LocalizeDisplayName>", CommandResult::BadArgument},
        {L"<Permission><User>Everyone</User></Permission>", CommandResult::BadArgument},
        {L"<RunProgram><InstallCommand/></RunProgram>", CommandResult::BadArgument},
        {L"<Registry/>", CommandResult::BadArgument},
        {L"<Registry><Path>HKLM\\SOFTWARE\\A</Path></Registry>", CommandResult::BadArgument},
        {L"<Registry><Path>HKEY_LOCAL_MACHINE</Path></Registry>", CommandResult::BadArgument},
        {L"<Registry><Path>HKEY_LOCAL_MACHINE\\\\</Path></Registry>", CommandResult::BadArgument},
        {L"<DeleteRegistryKey/>", CommandResult::BadArgument},
        {L"<DeleteRegistryKey Path='HKEY_USERS\\'/>", CommandResult::BadArgument},
        {L"<DeleteRegistryValue Path='hkey_users\\A'/>", CommandResult::BadArgument},
    };
    const std::wstring deletion = L"<DeleteFile target='" + writeFile(root / L"old") + L"'/>";
    for (const auto& [element, result] : cases) {
        SCOPED_TRACE(toUTF8String(element));
        const std::wstring elements = concat(deletion, kTouch, element, kTouch);

        EXPECT_EQ(generateElements(elements), result);
        EXPECT_THAT(commandNames(), ElementsAre(L"Touch"));

        EXPECT_EQ(generateStored(elements), CommandResult::Success);
        EXPECT_THAT(commandNames(), IsSupersetOf({L"Touch", L"Touch", L"DeleteFile"}));
    }
}

TEST_F(Generation, NothingMovesAProtectedFolderAwayOrOntoOne)
{
    const std::wstring fonts = properties.getProperty(L"FontsFolder");
    const std::wstring family = properties.getProperty(L"ZervaProgramFiles");
    const std::wstring documents = properties.getProperty(L"SharedDocuments");
    const std::wstring elsewhere = root / L"elsewhere";
    writeFile(installed(L"a"));
    makeFolder(family);
    makeFolderLink(root / L"programs", getParentPath(family));
    const auto move = [&](const std::wstring& source, const std::wstring& target) {
        return concat(L"<MoveFile source='", source, L"' target='", target, L"'/>");
    };
    const auto rename = [&](const std::wstring& path) {
        return concat(L"<LocalizeFileName><Path>", path, L"</Path>", englishName(L"b"), L"</LocalizeFileName>");
    };

    for (const std::wstring& element : {
             move(L"[FontsFolder]", elsewhere),
             move(L"\\\\.\\" + fonts, elsewhere),
             move(L"//./" + replaceAll(toLowerAscii(documents), L"\\", L"/"), elsewhere),
             move(family, elsewhere),
             move(L"\\\\?\\" + getParentPath(family), elsewhere),
             move(root / L"programs\\Zerva", elsewhere),
             move(L"\\\\localhost\\C$" + family.substr(2), elsewhere),
             move(L"[INSTALLDIR]\\a", family),
             move(L"[INSTALLDIR]\\a", L"\\\\.\\C:\\"),
             move(L"\\\\.\\pipe\\a", elsewhere),
             rename(L"[FontsFolder]"),
             rename(L"\\\\.\\" + documents),
             std::wstring(L"<DeleteDirectory target='\\\\.\\PhysicalDrive0' isRecursiveDelete='true'/>"),
             std::wstring(L"<DeleteFile target='\\\\127.0.0.1\\share\\a'/>"),
         }) {
        SCOPED_TRACE(toUTF8String(element));
        EXPECT_EQ(generateElements(concat(kTouch, element, kTouch)), CommandResult::BadArgument);
        EXPECT_THAT(commandNames(), ElementsAre(L"Touch"));

        EXPECT_EQ(generateStored(concat(kTouch, element, kTouch)), CommandResult::Success);
        EXPECT_THAT(commandNames(), ElementsAre(L"Touch", L"Touch"));
    }
    EXPECT_EQ(generateElements(move(L"\\\\.\\" + installed(L"a"), elsewhere)), CommandResult::Success);
    EXPECT_THAT(commandNames(), ElementsAre(L"MoveFile"));
}

TEST_F(Generation, ARelativePathLiesInTheInstallFolderWhereverTheClientStands)
{
    const std::wstring mine = writeFile(installed(L"a"));
    const std::wstring clients = writeFile(root / L"client\\a");
    const FILETIME longAgo{0, 0x01C00000};
    const auto writtenLongAgo = [&](const std::wstring& file) {
        FILETIME written{};
        GetFileTime(lockFile(file).get(), nullptr, nullptr, &written);
        return written.dwHighDateTime == longAgo.dwHighDateTime;
    };
    const std::wstring previous = getFullPath(L"");
    const ScopeExit restore([&] { SetCurrentDirectoryW(previous.c_str()); });
    SetCurrentDirectoryW((root / L"client").c_str());

    for (const bool isUninstall : {false, true}) {
        for (const std::wstring& file : {mine, clients})
            SetFileTime(lockFile(file).get(), nullptr, &longAgo, &longAgo);
        constexpr wchar_t kRelativeTouch[] = L"<Touch><Path>a</Path></Touch>";
        ASSERT_EQ(isUninstall ? generateStored(kRelativeTouch) : generateElements(kRelativeTouch),
                  CommandResult::Success);
        ASSERT_EQ(execute(), CommandResult::Success);
        EXPECT_FALSE(writtenLongAgo(mine));
        EXPECT_TRUE(writtenLongAgo(clients));
    }

    properties.removeProperty(L"InstallDir");
    for (const wchar_t* const element : {
             L"<Touch><Path>a</Path></Touch>",
             L"<InstallUserPref><Path>a</Path></InstallUserPref>",
             L"<FolderIcon><FolderPath>a</FolderPath><IconPath>a.ico</IconPath></FolderIcon>",
             L"<LocalizeDisplayName><Path>a</Path><ModulePath>a.dll</ModulePath></LocalizeDisplayName>",
             L"<Permission><Path>a</Path><User>Everyone</User><PermissionValue>GENERIC_ALL</PermissionValue></"
             L"Permission>",
         }) {
        EXPECT_EQ(generateElements(element), CommandResult::BadArgument) << element;
        EXPECT_THAT(commands, IsEmpty()) << element;
    }
}

TEST_F(Generation, ARegistryPathWithoutASubKeyIsRefusedWithAReason)
{
    const auto complaints = [&] {
        return std::ranges::count_if(log.lines(), [](const LogLine& line) {
            return line.text == L"Both key and root for the registry are mandatory. Please give";
        });
    };
    for (const wchar_t* const path : {L"", L"HKEY_LOCAL_MACHINE", L"HKEY_LOCAL_MACHINE\\", L"HKEY_USERS\\\\"}) {
        SCOPED_TRACE(toUTF8String(path));
        const auto before = complaints();
        for (const std::wstring& element :
             {concat(L"<Registry><Path>", path, L"</Path><Name>a</Name></Registry>"),
              concat(L"<DeleteRegistryKey Path='", path, L"'/>"), concat(L"<DeleteRegistryValue Path='", path, L"'/>")})
            EXPECT_EQ(generateElements(element), CommandResult::BadArgument) << element;

        const bool isPathGiven = *path != L'\0';
        EXPECT_EQ(JV::SetPermissionCommand({path, L"Everyone", L"GENERIC_ALL"}, true).execute(),
                  CommandResult::BadArgument);
        EXPECT_EQ(complaints(), before + 3 + (isPathGiven ? 1 : 0));
    }
}

TEST_F(Generation, AnUninstallDoesNotReadAssets)
{
    properties.setProperty(L"uninstall", L"1");
    EXPECT_EQ(generate(asset(L"missing", L"[INSTALLDIR]")), CommandResult::Success);
    EXPECT_THAT(commands, IsEmpty());
}

TEST_F(Generation, ResultsMapToTheClientsStatuses)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0},    {1, 137},  {19, 155}, {20, 187}, {21, 156}, {26, 161}, {27, 164},
        {37, 174}, {38, 183}, {41, 186}, {42, 136}, {43, 191}, {45, 194}, {46, 500},
        {51, 506}, {52, 505}, {55, 509}, {56, 175}, {57, 136}, {58, 136}, {0xFFFFFFFF, 136},
    };
    for (const auto& [result, status] : cases)
        EXPECT_EQ(FelkoHelperUtils::mapCommandErrorCode(CommandResult{result}), Status{status}) << result;
}

} // namespace
