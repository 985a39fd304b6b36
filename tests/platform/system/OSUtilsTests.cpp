#include "platform/system/OSUtils.h"
#include "platform/system/UserLocale.h"

#include <gtest/gtest.h>

TEST(OSUtils, KnowsThisSystem)
{
    EXPECT_EQ(OSUtils::GetCurrentOSVersion(), (OSVersion{10, 0, 0}));
    EXPECT_EQ(OSUtils::_GetOSDetails().value().architecture, OSArchitecture::X64);
    EXPECT_EQ(OSUtils::GetCurrentOSName({6, 3}), L"Windows 8.1");
    EXPECT_EQ(OSUtils::GetCurrentOSName({6, 4}), L"UNKNOWN");
}

TEST(OSUtils, FindsEveryFolderThatHasAnId)
{
    const std::set<int> unused = {-1, 16, 17, 39, 40, 42, 43, 44, 46};
    for (int id = -1; id <= 46; ++id) {
        const auto folder = OSUtils::GetFolderPathById(FolderId(id));
        ASSERT_EQ(folder.has_value(), !unused.contains(id)) << id;
        const bool isTemp = FolderId(id) == FolderId::Temp || FolderId(id) == FolderId::UserTemp;
        EXPECT_EQ(folder && folder->ends_with(L'\\'), isTemp) << id;
    }
    EXPECT_EQ(OSUtils::GetFolderPathById(FolderId::FrameworkSupport),
              L"C:\\Program Files (x86)\\Common Files\\Zerva\\Yova\\Drelo");
    EXPECT_EQ(OSUtils::GetFolderPathById(FolderId::DesktopApp), L"C:\\Program Files (x86)\\Zerva\\Zerva Quarrendel");
}

TEST(OSUtils, TheChosenLocaleGoesBeforeTheLanguageOfWindows)
{
    const struct {
        LANGID interfaceLanguage, regionalLanguage;
        const wchar_t* locale;
    } cases[] = {
        {0x0809, 0x0809, L"en_GB"}, {0x0816, 0x0816, L"pt_BR"}, {0x0403, 0x0403, L"en_US"}, {0x040C, 0x0C0C, L"fr_CA"},
        {0x0C0C, 0x0407, L"fr_CA"}, {0x1801, 0x1801, L"fr_MA"}, {0x1004, 0x1004, L"zh_CN"}, {0x0C04, 0x0C04, L"zh_TW"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HardwareUtils::LocaleForLanguages(c.interfaceLanguage, c.regionalLanguage), c.locale);

    for (const auto& [chosen, locale] : {std::pair<std::wstring, std::wstring>{L"de_DE", L"de_DE"}, {L"", L"en_US"}}) {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Zerva\\Vonlid", L"VyLangPref", REG_SZ, chosen.c_str(),
                        chosen.size() * sizeof(wchar_t));
        EXPECT_EQ(HardwareUtils::GetUserLocale(), locale);
    }
}
