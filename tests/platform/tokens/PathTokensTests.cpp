#include "core/ScopeExit.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Wow64.h"
#include "platform/tokens/FolderProperties.h"
#include "platform/tokens/LaunchPathTokens.h"
#include "platform/tokens/TokenResolver.h"
#include "support/ImportSlot.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>

/// The two ways in which the library asks the shell for a folder.
extern decltype(&SHGetFolderLocation) folderLocator asm("__imp_SHGetFolderLocation");
extern decltype(&SHGetFolderPathW) folderPathReader asm("__imp_SHGetFolderPathW");

namespace {

decltype(&SHGetFolderLocation) realFolderLocator = nullptr;
decltype(&SHGetFolderPathW) realFolderPathReader = nullptr;

/// Wine knows every folder, so this one is made unknown.
constexpr int kLostFolder = CSIDL_FAVORITES;

HRESULT WINAPI locateAllButTheLost(HWND owner, int folder, HANDLE token, DWORD reserved, PIDLIST_ABSOLUTE* location)
{
    return folder == kLostFolder ? E_FAIL : realFolderLocator(owner, folder, token, reserved, location);
}

HRESULT WINAPI readAllButTheLost(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path)
{
    return folder == kLostFolder ? E_FAIL : realFolderPathReader(owner, folder, token, flags, path);
}

const std::wstring kCommon = L"C:\\Program Files\\Common Files";

std::wstring repeat(std::wstring_view text, std::size_t count)
{
    return joinStrings(std::vector(count, std::wstring(text)), L"");
}

} // namespace

TEST(PathTokens, EveryFolderResolvesForA64BitPackage)
{
    const Wow64FsRedirection redirection = FelkoHelperUtils::disableWow64FsRedirection();
    EXPECT_FALSE(redirection.isOff());
    JVProperty bag;
    registerPathTokenProperties(bag, folderViewFor(L"64-bit"));

    const std::wstring home = *OSUtils::GetFolderPathById(FolderId::UserHome);
    const std::wstring startMenu = LR"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs)";
    const PropertyMap expected = {
        {L"installLanguage", L"en_US"},
        {L"Common", kCommon},
        {L"Utilities", kCommon},
        {L"ZervaCommon", kCommon + L"\\Zerva"},
        {L"_YovaHome", kCommon + L"\\Zerva"},
        {L"ProgramFiles", L"C:\\Program Files"},
        {L"ZervaProgramFiles", L"C:\\Program Files\\Zerva"},
        {L"SharedApplicationData", L"C:\\ProgramData"},
        {L"SharedDocuments", LR"(C:\users\Public\Documents)"},
        {L"SharedDesktop", LR"(C:\users\Public\Desktop)"},
        {L"StartMenu", startMenu},
        {L"StartMenuSubFolder", startMenu},
        {L"FontsFolder", L"C:\\windows\\Fonts"},
        {L"System32Folder", L"C:\\windows\\system32"},
        {L"UserHome", home},
        {L"UserDocuments", home + L"\\Documents"},
        {L"UserRoamingAppData", home + L"\\AppData\\Roaming"},
        {L"UserLocalAppData", home + L"\\AppData\\Local"},
        {L"UserFavorites", home + L"\\Favorites"},
        {L"UserPictures", home + L"\\Pictures"},
        {L"UserTemplates", home + LR"(\AppData\Roaming\Microsoft\Windows\Templates)"},
        {L"UserDesktop", home + L"\\Desktop"},
    };
    EXPECT_THAT(bag.getPropertyMap(), testing::ContainerEq(expected));
}

TEST(PathTokens, RegisteringKeepsWhatIsThereUntilItIsRemoved)
{
    JVProperty bag;
    bag.setProperties({{L"ProgramFiles", L"X"}, {L"UserDesktop", L"Y"}, {L"installLanguage", L"fr_FR"}});
    registerPathTokenProperties(bag, FolderView::Native);
    EXPECT_EQ(bag.getProperty(L"ProgramFiles"), L"X");

    removePathTokenProperties(bag);
    EXPECT_EQ(bag.getPropertyMap().size(), 3U);
    registerPathTokenProperties(bag, FolderView::Native);
    EXPECT_EQ(bag.expandString(L"[ProgramFiles];[UserDesktop];[installLanguage]"), L"C:\\Program Files;Y;fr_FR");

    EXPECT_TRUE(isKnownFolderToken(L"[programfiles]"));
    EXPECT_FALSE(isKnownFolderToken(L"[programfiles]\\app"));
}

TEST(PathTokens, AFolderThatCannotBeFoundFailsWhereItsTokenIsUsed)
{
    const test::ImportSlot locations(folderLocator, locateAllButTheLost, realFolderLocator);
    const test::ImportSlot paths(folderPathReader, readAllButTheLost, realFolderPathReader);

    EXPECT_EQ(resolvePathTokens(L"[UserFavorites]\\x", FolderView::Native), std::nullopt);
    EXPECT_EQ(resolvePathTokens(L"[Common]\\[UserFavorites]", FolderView::Native), std::nullopt);

    JVProperty bag;
    registerPathTokenProperties(bag, FolderView::Bits64);
    EXPECT_EQ(bag.getProperty(L"UserFavorites"), JVProperty::kErrorValue);
    EXPECT_EQ(bag.getProperty(L"UserPictures"), *OSUtils::GetFolderPathById(FolderId::UserHome) + L"\\Pictures");
}

TEST(PathTokens, ResolvesEachTokenOnceAndFindsItAgain)
{
    EXPECT_EQ(resolvePathTokens(L"[Common]\\a;[Common]\\b", FolderView::Native), kCommon + L"\\a;[Common]\\b");
    EXPECT_EQ(resolvePathTokens(L"[common]", FolderView::Native), L"[common]");
    EXPECT_EQ(resolvePathTokens(L"", FolderView::Native), std::nullopt);

    EXPECT_EQ(tokenizePath(L"c:/program files/Common Files/Zerva/x"), L"[ZervaCommon]\\x");
    EXPECT_EQ(tokenizePath(kCommon + L"\\Other"), L"[Common]\\Other");
    EXPECT_EQ(tokenizePath(*resolvePathTokens(L"[UserDocuments]", FolderView::Native)), L"[UserHome]\\Documents");
    EXPECT_EQ(tokenizePath(L"D:/data/x"), L"D:\\data\\x");
}

TEST(PathTokens, ReadsTheResolversAnswer)
{
    const std::wstring_view answer = LR"([Common]=C:\CF{|}bad{|}a=b=c{|}[Common]=D:\X{|}[ProgramFiles]=C:\PF)";
    const test::Recorder resolver(
        {.writeToArgument = L"*", .content = {reinterpret_cast<const char*>(answer.data()), 2 * answer.size()}});

    EXPECT_EQ(runTokenResolver(resolver.path()),
              (PropertyMap{{L"[Common]", L"C:\\CF"}, {L"[ProgramFiles]", L"C:\\PF"}}));
    EXPECT_FALSE(test::exists(resolver.calls().at(0).arguments.at(0)));
    EXPECT_EQ(runTokenResolver(L"C:\\missing.exe"), PropertyMap());
}

TEST(PathTokens, ExpandsLaunchPaths)
{
    const std::wstring temp = *OSUtils::GetTempFolderPath();
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"[ZervaCommon]\\Bin;[ZervaCommon]", kCommon + L"\\Zerva\\Bin;" + kCommon + L"\\Zerva"},
        {L"a\\[Temp]b", L"a\\" + temp + L"b"},
        {L"] [temp] [Nothing] [] [Utilities] [", L"] [temp] [Nothing] [] " + kCommon + L" ["},
        {L"[[Temp]]", L"[" + temp + L"]"},
        {repeat(L"[Temp]", 40), repeat(temp, 30) + repeat(L"[Temp]", 10)},
        // A lone "]" renews the steps each time that it is passed, but one call still ends.
        {L"]" + repeat(L"[Temp]", 1001), L"]" + repeat(temp, 1000) + L"[Temp]"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expandPathTokens(text), expected);

    EXPECT_EQ(expandPathTokens(L"[ProgramFiles];[ZervaProgramFiles]", true),
              L"C:\\Program Files;C:\\Program Files (x86)\\Zerva");
    EXPECT_EQ(expandPathTokens(L""), std::nullopt);
}

TEST(PathTokens, AFolderNamedLikeItsOwnTokenIsExpandedOnce)
{
    const ScopeExit restore([temp = *OSUtils::GetTempFolderPath()] { SetEnvironmentVariableW(L"TMP", temp.c_str()); });
    SetEnvironmentVariableW(L"TMP", L"C:\\[Temp]");

    EXPECT_EQ(expandPathTokens(L"][Temp]a;[Temp]b;[Common]"), LR"(]C:\[Temp]\a;C:\[Temp]\b;)" + kCommon);
}
