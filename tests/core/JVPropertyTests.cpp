#include "core/JVProperty.h"
#include "core/Secrets.h"

#include <gtest/gtest.h>

TEST(JVProperty, IgnoresCaseOnlyOnceAskedTo)
{
    JVProperty bag;
    bag.setProperties({{L"FOO", L"1"}, {L"Foo", L"2"}, {L"foo", L"3"}, {L"Name", L"n"}});
    EXPECT_FALSE(bag.hasProperty(L"name"));

    bag.makeCaseInsensitive();
    bag.setProperties({{L"InstallDir", L"d"}});

    EXPECT_EQ(bag.getPropertyMap(), (PropertyMap{{L"foo", L"3"}, {L"installdir", L"d"}, {L"name", L"n"}}));
    EXPECT_EQ(bag.getProperty(L"NAME"), L"n");
    EXPECT_TRUE(bag.removeProperty(L"NAME"));
    EXPECT_FALSE(bag.removeProperty(L"NAME"));
}

TEST(JVProperty, ExpandsTokensAndTellsWhenOneIsLeft)
{
    JVProperty bag;
    bag.setProperties({{L"A", L"x"}, {L"B", L"y"}, {L"Both", L"[A][B]"}, {L"Self", L"[Self]"}, {L"Bad", L"<<ERROR>>"}});

    const auto repeated = [](std::wstring_view text, int count) {
        std::wstring result;
        while (count-- > 0)
            result += text;
        return result;
    };
    const struct {
        std::wstring text, expanded;
        bool complete;
    } cases[] = {
        {L"[A]\\[Both]", L"x\\xy", true},
        {L"a]b[B] [open", L"a]by [open", true},
        {L"[X]\\[B]", L"[X]\\y", false},
        {L"[]", L"[]", false},
        {L"[A][Bad][B]", L"x[Bad][B]", false},
        {L"[Self]", L"[Self]", false},
        {repeated(L"[A]", 32), repeated(L"x", 32), true},
        {repeated(L"[A]", 33), repeated(L"x", 32) + L"[A]", false},
    };
    for (auto [text, expanded, complete] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(bag.expandTokens(text), complete);
        EXPECT_EQ(text, expanded);
    }
}

TEST(JVProperty, InstallLanguageIsTheFirstListed)
{
    JVProperty bag;
    EXPECT_EQ(bag.getInstallLanguage(), L"en_US");
    for (const auto& [listed, first] : {std::pair{L"de_DE,fr_FR", L"de_DE"}, {L"", L""}, {L",fr_FR", L""}}) {
        bag.setProperty(L"InstallLang", listed);
        EXPECT_EQ(bag.getInstallLanguage(), first);
    }
}

TEST(JVProperty, SecretSettingsAreKnownInAnyCase)
{
    for (const auto name :
         {L"proxyusername", L"PROXYPASSWORD", L"featuresData", L"UserAuthenticationToken", L"X-Api-Key"})
        EXPECT_TRUE(isSecretSetting(name)) << name;
    EXPECT_FALSE(isSecretSetting(L"InstallDir"));
}
