#include "commands/ManifestTest.h"

#include "platform/fs/FolderWalk.h"
#include "platform/system/Registry.h"
#include "support/AppPackages.h"

using namespace test;
using namespace testing;

namespace {

constexpr wchar_t kSampleKey[] = L"SOFTWARE\\Zerva\\Sample";

/// docs/examples/Sample.lumx, on a machine where others have left their traces.
class SampleManifest : public ManifestTest {
protected:
    std::wstring expand(const std::wstring& path) const { return properties.expandString(path); }

    /// The paths of all files and folders, and all keys and values, in the places that a package can reach.
    std::set<std::wstring> machine() const
    {
        std::set<std::wstring> items;
        const auto note = [&](const std::wstring& path, VisitKind) {
            items.insert(path);
            return VisitResult::Continue;
        };
        for (const std::wstring& folder : {root / L"Apps", expand(L"[ProgramFiles]"), expand(L"[FontsFolder]"),
                                           expand(L"[SharedApplicationData]"), std::wstring(L"C:\\users")})
            findFilesRecursive(folder, note, WalkDepth::Recursive);

        for (const wchar_t* const key : {L"SOFTWARE\\Zerva", L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                         L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock"}) {
            for (const auto& [name, bytes] : readRegistry(key))
                items.insert(name);
        }
        return items;
    }

    std::vector<std::wstring> changesSince(const std::set<std::wstring>& before) const
    {
        std::vector<std::wstring> changes;
        std::ranges::set_symmetric_difference(before, machine(), std::back_inserter(changes));
        return changes;
    }

    void stagePackage()
    {
        stage(L"app\\Sample.exe", program.image());
        stage(L"fonts\\Sample.ttf", realFont());
        stage(L"shared\\Helpers.jsx", "// @@@BUILDINFO@@@ 2.0.0.0\n");
        for (const wchar_t* const path : {L"app\\readme.txt", L"app\\Widget.appx", L"app\\lib\\a.dll",
                                          L"cache\\index.default", L"Settings.ini", L"Licence.txt", L"Site.cfg"})
            stage(path);
    }

    void leaveAnEarlierGeneration() const
    {
        writeFile(expand(L"[FontsFolder]\\SampleClassic.ttf"), realFont());
        writeFile(expand(L"[SharedApplicationData]\\Sample Classic\\data\\file"));
        writeRegistry(L"SOFTWARE\\Zerva\\Sample Classic", L"Serial", L"1");
    }

    AppPackages appPackages;
    Recorder program;
};

TEST_F(SampleManifest, IsInstalledRepairedAndUninstalledWithoutATrace)
{
    writeFile(root / L"Apps\\foreign");
    writeRegistry(L"SOFTWARE\\Zerva\\Sibling", L"v", L"1");
    writeRegistry(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock", L"Other", L"1");
    makeFolder(expand(L"[ZervaCommon]"));
    makeFolder(expand(L"[SharedApplicationData]\\Zerva\\Installer"));
    const std::set<std::wstring> before = machine();

    leaveAnEarlierGeneration();
    stagePackage();
    ASSERT_EQ(generateFromFile(builtFile(L"Sample.lumx")), CommandResult::Success);
    ASSERT_EQ(execute(), CommandResult::Success);

    EXPECT_THAT(readTree(installDir),
                ElementsAre(Key(L"Read Me.txt"), Key(L"Sample.exe"), Key(L"Site.cfg"), Key(L"Widget.appx"),
                            Key(L"cache\\index"), Key(L"desktop.ini"), Key(L"lib\\a.dll")));
    for (const wchar_t* const path :
         {L"[ZervaCommon]\\Scripts\\Helpers.jsx", L"[FontsFolder]\\Sample.ttf", L"[StartMenu]\\Sample\\Sample 2.lnk"})
        EXPECT_TRUE(exists(expand(path))) << path;
    EXPECT_THAT(appPackages.helperProgram.calls(), SizeIs(1));

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSampleKey);
    repair();
    EXPECT_EQ(readRegistryText(HKEY_LOCAL_MACHINE, concat(kSampleKey, L"\\2.0"), L"InstallPath"), installDir);

    // The product is used.
    writeFile(installed(L"cache\\thumbnails\\1"));
    writeFile(installed(L"lib\\plug-in.dll"));
    writeFile(expand(L"[UserRoamingAppData]\\Sample\\Recent.txt"));
    writeRegistry(concat(kSampleKey, L"\\2.0\\Windows"), L"Main", L"0,0");

    const std::vector<std::wstring> permanentAndForeign = {
        expand(L"[SharedDocuments]\\Sample"), expand(L"[SharedDocuments]\\Sample\\Licence.txt"), installDir,
        installed(L"lib"), installed(L"lib\\plug-in.dll")};
    std::vector<std::wstring> withPreferences = {
        expand(L"[UserRoamingAppData]\\Sample"),
        expand(L"[UserRoamingAppData]\\Sample\\Recent.txt"),
        expand(L"[UserRoamingAppData]\\Sample\\Settings.ini"),
        concat(kSampleKey, L"\\"),
        concat(kSampleKey, L"\\Options\\"),
        concat(kSampleKey, L"\\Options\\Greeting"),
    };
    std::ranges::copy(permanentAndForeign, std::back_inserter(withPreferences));

    properties.setProperty(L"DeleteUserPreferences", L"false");
    uninstall();
    EXPECT_THAT(changesSince(before), UnorderedElementsAreArray(withPreferences));
    EXPECT_THAT(program.calls(), ElementsAre(Field(&RecordedCall::arguments, ElementsAre(L"--register", installDir)),
                                             Field(&RecordedCall::arguments, ElementsAre(L"--register", installDir)),
                                             Field(&RecordedCall::arguments, ElementsAre(L"--unregister"))));

    program.installAt(installed(L"Sample.exe"));
    properties.setProperty(L"DeleteUserPreferences", L"true");
    uninstall();
    EXPECT_THAT(changesSince(before), UnorderedElementsAreArray(permanentAndForeign));
}

} // namespace
