#include "core/Handles.h"
#include "core/text/Strings.h"
#include "platform/product/ArpEntry.h"
#include "platform/system/Registry.h"
#include "support/TestClock.h"

#include <gmock/gmock.h>

namespace {

const std::wstring kName = L"PROD_7_0";
const std::wstring kKey = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)" + kName;

std::optional<std::wstring> text(const wchar_t* value)
{
    return readRegistryText(HKEY_LOCAL_MACHINE, kKey, value, KEY_WOW64_64KEY);
}

} // namespace

TEST(InstalledProgramsList, WritesOverwritesAndRemovesAnEntry)
{
    test::TestClock clock;
    clock.setLocalTime(2025, 3, 5, 23, 59, 0);
    ArpEntry entry{.displayValues = {{L"DisplayName", L"Product"}, {L"Comments", L""}},
                   .tirskVersion = L"7",
                   .installLocation = L"C:\\Apps",
                   .sapCode = L"PROD",
                   .requestedVersion = L"7.0",
                   .platform = L"win64",
                   .isNonVyProduct = true,
                   .productName = L"My Product",
                   .clientMode = ClientMode::Desktop};
    EXPECT_FALSE(setArpEstimatedSize(kName, 1));
    ASSERT_TRUE(writeArpEntry(kName, entry));

    EXPECT_EQ(text(L"UninstallString"),
              LR"("C:\Program Files\Common Files\Zerva\Zerva Desktop Common\VORuv\Uninstaller.exe" --uninstall=1 )"
              LR"(--sapCode=PROD --productVersion=7.0 --productPlatform=win64 --isNonVyProduct=true )"
              LR"(--productName="My Product" --mode=2)");
    EXPECT_EQ(text(L"Comments"), std::nullopt);
    EXPECT_EQ(text(L"VersionMajor"), L"7");
    EXPECT_EQ(text(L"VersionMinor"), std::nullopt);
    EXPECT_EQ(text(L"Publisher"), L"Zerva Inc.");
    EXPECT_EQ(text(L"InstallLocation"), L"C:\\Apps");
    EXPECT_EQ(text(L"InstallDate"), L"3/5/2025");

    ASSERT_TRUE(writeArpEntry(kName, {.tirskVersion = L"8.1.2"}));
    EXPECT_EQ(text(L"DisplayName"), L"Product");
    EXPECT_EQ(text(L"VersionMinor"), L"1");

    EXPECT_TRUE(setArpEstimatedSize(kName, (std::uint64_t{5} << 30) + 1023));
    DWORD kibibytes = 0;
    DWORD size = sizeof kibibytes;
    RegGetValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"EstimatedSize", RRF_RT_REG_DWORD, nullptr, &kibibytes, &size);
    EXPECT_EQ(kibibytes, 5U << 20);

    EXPECT_TRUE(deleteArpEntry(kName));
    EXPECT_EQ(text(L"Publisher"), std::nullopt);
    EXPECT_FALSE(deleteArpEntry(kName));
}

TEST(InstalledProgramsList, NoNameOfAProductChangesTheUninstallersArguments)
{
    for (const wchar_t* name : {L"", LR"(a" --sapCode=OTHER ")", L"a\\", LR"(a\\"b\c)", L"a --mode=3", L"a\tb"}) {
        ASSERT_TRUE(
            writeArpEntry(kName, {.sapCode = name, .requestedVersion = name, .platform = name, .productName = name}));
        int count = 0;
        const UniqueLocal<wchar_t**> arguments(CommandLineToArgvW(text(L"UninstallString")->c_str(), &count));
        ASSERT_EQ(count, 7) << name;
        EXPECT_EQ(arguments.get()[2], concat(L"--sapCode=", name));
        EXPECT_EQ(arguments.get()[3], concat(L"--productVersion=", name));
        EXPECT_EQ(arguments.get()[4], concat(L"--productPlatform=", name));
        EXPECT_EQ(arguments.get()[5], concat(L"--productName=", name));
    }
    deleteArpEntry(kName);
}

TEST(InstalledProgramsList, FindsOnlyTheEntriesThatItWroteForAProduct)
{
    const auto write = [](const std::wstring& name, const wchar_t* sapCode, const wchar_t* version,
                          const wchar_t* platform) {
        ASSERT_TRUE(writeArpEntry(name, {.sapCode = sapCode, .requestedVersion = version, .platform = platform}));
    };
    write(arpKeyName(L"PROD", L"7.0", L"win64"), L"PROD", L"7.0", L"win64");
    write(arpKeyName(L"PROD", L"8.0.1", L"win32"), L"PROD", L"8.0.1", L"win32");
    write(L"PROD_6_0", L"PROD", L"6.1", L"win64");
    write(arpKeyName(L"PROD_X", L"1.0", L"win64"), L"PROD_X", L"1.0", L"win64");
    const std::wstring foreign = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\PROD_9_0)";
    const std::wstring command = LR"("C:\Other\Uninstaller.exe" --uninstall=1 --sapCode=PROD --productVersion=9.0 )"
                                 LR"(--productPlatform=win64)";
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, foreign.c_str(), L"UninstallString", REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));

    std::vector<std::wstring> found;
    for (const ArpListedBuild& build : findOwnArpEntries(L"PROD"))
        found.push_back(concat(build.keyName, L" ", build.version, L" ", build.platform));
    EXPECT_THAT(found, testing::UnorderedElementsAre(L"PROD_7_0 7.0 win64", L"PROD_8_0_1_32 8.0.1 win32"));
    EXPECT_THAT(findOwnArpEntries(L""), testing::IsEmpty());
}
