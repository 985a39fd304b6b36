#include "commands/ManifestTest.h"

#include "commands/assets/FontFile.h"
#include "core/FileIO.h"
#include "platform/system/Registry.h"

using namespace test;
using namespace testing;

namespace {

using Assets = ManifestTest;

constexpr wchar_t kFontsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr wchar_t kVersionedScript[] = L"checkVersionBeforeInstall='true' AssetType='jsx'";

std::string script(std::string_view version)
{
    return "// @@@BUILDINFO@@@ " + std::string(version) + "\n";
}

TEST_F(Assets, ANewFolderIsOneMoveAndAnExistingOneIsWalked)
{
    stage(L"app\\a");
    stage(L"app\\known\\b");
    stage(L"app\\fresh\\c");
    stage(L"app\\fresh\\deep\\d");
    ASSERT_EQ(generate(asset(L"app", L"[INSTALLDIR]")), CommandResult::Success);
    EXPECT_THAT(commandNames(), ElementsAre(L"MoveDirectory"));

    writeFile(installed(L"known\\b"), "old");
    writeFile(installed(L"foreign"), "theirs");
    install(asset(L"app/", L"[INSTALLDIR]/"));

    EXPECT_THAT(commandNames(), UnorderedElementsAre(L"MoveFile", L"MoveFile", L"MoveDirectory"));
    EXPECT_EQ(readTree(installDir), (FileTree{{L"a", "new"},
                                              {L"foreign", "theirs"},
                                              {L"fresh\\c", "new"},
                                              {L"fresh\\deep\\d", "new"},
                                              {L"known\\b", "new"}}));
}

TEST_F(Assets, AFolderThatAnEarlierAssetWillCreateIsWalkedToo)
{
    stage(L"one\\a");
    stage(L"two\\b");
    stage(L"inner\\c");

    install(asset(L"inner", L"[INSTALLDIR]\\sub") + asset(L"one", L"[INSTALLDIR]") + asset(L"two", L"[INSTALLDIR]"));

    EXPECT_THAT(commandNames(), ElementsAre(L"MoveDirectory", L"MoveFile", L"MoveDirectory"));
    EXPECT_EQ(readTree(installDir), (FileTree{{L"a", "new"}, {L"b", "new"}, {L"sub\\c", "new"}}));
}

TEST_F(Assets, ArchiveEntriesBecomeTokenizedInstallPaths)
{
    for (const wchar_t* const path :
         {L"lib\\a.dll", L"lib\\sub\\b.dll", L"lib.txt", L"libx\\c.dll", L"kept\\d", L"my.ini"})
        stage(path);

    ASSERT_EQ(generate(asset(L"LIB", L"[INSTALLDIR]\\lib", L"isRecursiveDelete='true'") +
                       asset(L"kept", L"[INSTALLDIR]\\kept", L"isPermanent='true'") +
                       asset(L"libx", L"[INSTALLDIR]\\x", L"ignoreAsset='true'") +
                       L"<Asset source='[StagingFolder]\\my.ini' target='wrong' isPermanent='TRUE'>"
                       L"<target>[INSTALLDIR]\\cfg</target><isUserPreferences>true</isUserPreferences></Asset>"),
              CommandResult::Success);

    EXPECT_THAT(ownedPaths(),
                ElementsAre(L"Pkg\\ F", L"Pkg\\lib.txt", L"Pkg\\libx\\ F", L"Pkg\\libx\\c.dll",
                            L"[INSTALLDIR]\\cfg\\my.ini P", L"[INSTALLDIR]\\lib F R", L"[INSTALLDIR]\\lib\\a.dll R",
                            L"[INSTALLDIR]\\lib\\sub F R", L"[INSTALLDIR]\\lib\\sub\\b.dll R"));
    EXPECT_THAT(index.tokenizedTargets,
                ElementsAre(L"[INSTALLDIR]\\cfg\\my.ini", L"[INSTALLDIR]\\kept", L"[INSTALLDIR]\\lib"));
}

TEST_F(Assets, OnlyAResolvedTargetAndAnExistingSourceGiveCommands)
{
    stage(L"a");
    stage(L"b[1]");
    writeFile(root / L"Apps\\Other\\theirs.dll");
    writeFile(root / L"extracted2\\a");
    properties.setProperty(L"Common", JVProperty::kErrorValue);
    properties.setProperty(L"UserDocuments", JVProperty::kErrorValue);

    const struct {
        std::wstring assets;
        CommandResult result;
        std::size_t commandCount;
    } cases[] = {
        {asset(L"a", L""), CommandResult::BadArgument, 0},
        {asset(L"missing", L"[INSTALLDIR]") + asset(L"a", L"[INSTALLDIR]\\later"), CommandResult::SourceMissing, 0},
        {asset(L"a", L"[Unknown]\\x"), CommandResult::BadArgument, 0},
        {asset(L"a", L"[Common]\\x"), CommandResult::BadArgument, 0},
        {asset(L"a", L"\\x"), CommandResult::BadArgument, 0},
        {asset(L"a", L"C:x"), CommandResult::BadArgument, 0},
        {asset(L"a", L"[USERDOCUMENTS]\\x"), CommandResult::Success, 0},
        {asset(L"..\\..\\Apps\\Other", L"[INSTALLDIR]"), CommandResult::BadArgument, 0},
        {asset(L"..\\..\\extracted2\\a", L"[INSTALLDIR]"), CommandResult::BadArgument, 0},
        {L"<Asset source='[FontsFolder]' target='[INSTALLDIR]'/>", CommandResult::BadArgument, 0},
        {L"<Asset source='[System32Folder]\\kernel32.dll' target='[INSTALLDIR]'/>", CommandResult::BadArgument, 0},
        {L"<Asset source='[Unknown]\\a' target='[INSTALLDIR]'/>", CommandResult::BadArgument, 0},
        {L"<BlindCopy source='[StagingFolder]\\missing' target='[INSTALLDIR]'/>", CommandResult::Success, 0},
        {L"<Asset source='\\\\.\\" + root / L"Apps\\Other" + L"' target='[INSTALLDIR]'/>", CommandResult::BadArgument,
         0},
        {asset(L"b[1]", L"[INSTALLDIR]\\[beta]"), CommandResult::Success, 1},
    };
    for (const auto& [assets, result, commandCount] : cases) {
        EXPECT_EQ(generate(assets), result) << assets;
        EXPECT_EQ(commands.size(), commandCount) << assets;
    }
    EXPECT_THAT(index.tokenizedTargets, ElementsAre(L"[INSTALLDIR]\\[beta]\\b[1]"));
}

TEST_F(Assets, NoSourceLeadsOutOfThePackageThroughALink)
{
    const std::wstring theirs = writeFile(root / L"Apps\\Other\\theirs.dll");
    makeFolderLink(root / L"extracted\\Pkg\\lnk", root / L"Apps\\Other");
    makeFolderLink(root / L"extracted\\Pkg\\app\\lnk", root / L"Apps\\Other");
    makeFolder(installed(L"app"));

    for (const std::wstring& element :
         {asset(L"lnk", L"[INSTALLDIR]"), asset(L"lnk\\theirs.dll", L"[INSTALLDIR]"),
          asset(L"app\\lnk\\..\\lnk", L"[INSTALLDIR]"), asset(L"app", L"[INSTALLDIR]\\app")}) {
        EXPECT_EQ(generate(element), CommandResult::BadArgument) << element;
        EXPECT_THAT(commands, IsEmpty()) << element;
    }
    EXPECT_EQ(generateElements(L"<MoveFile source='[StagingFolder]\\lnk\\theirs.dll' target='[INSTALLDIR]\\a'/>"),
              CommandResult::BadArgument);
    EXPECT_TRUE(exists(theirs));

    // The package's own folder may lie behind a link.
    const std::wstring linkedPackage = root / L"linked";
    makeFolderLink(linkedPackage, root / L"extracted");
    stage(L"own");
    properties.setProperties({{L"SourceFolder", linkedPackage}, {L"StagingFolder", linkedPackage + L"\\Pkg"}});
    EXPECT_EQ(generate(asset(L"own", L"[INSTALLDIR]")), CommandResult::Success);
}

TEST_F(Assets, AFolderThatCannotBeListedIsNotPassedOver)
{
    stage(L"app\\closed\\a");
    makeFolder(installed(L"closed"));
    const std::wstring closed = root / L"extracted\\Pkg\\app\\closed";

    setHostMode(closed, L"100");
    EXPECT_EQ(generate(asset(L"app", L"[INSTALLDIR]")), CommandResult::SourceMissing);
    setHostMode(closed, L"755");
}

TEST_F(Assets, AVersionedFileReplacesOnlyAnOlderOne)
{
    const std::pair<const wchar_t*, std::string> onMachine[] = {{L"older", script("9.9.9.9")},
                                                                {L"same", script("10.0.0.0")},
                                                                {L"newer", script("10.0.0.1")},
                                                                {L"plain", "text"}};
    const std::string offered = script("10.0.0.0") + "new";
    for (const auto& [name, content] : onMachine) {
        stage(concat(L"scripts\\", name), offered);
        writeFile(installed(name), content);
    }
    stage(L"scripts\\absent", "no version");
    const UniqueFile inUse = openFile(installed(L"newer"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);

    install(asset(L"scripts", L"[INSTALLDIR]", kVersionedScript));

    EXPECT_EQ(readTree(installDir), (FileTree{{L"absent", "no version"},
                                              {L"newer", script("10.0.0.1")},
                                              {L"older", offered},
                                              {L"plain", offered},
                                              {L"same", script("10.0.0.0")}}));
    EXPECT_THAT(ownedPaths(), AllOf(Contains(L"[INSTALLDIR]\\same"), Not(Contains(L"[INSTALLDIR]\\newer"))));
}

TEST_F(Assets, AnOfferedFileWithoutAVersionFailsOverAnInstalledOne)
{
    stage(L"a.icc", "short");
    writeFile(installed(L"a.icc"));
    const std::wstring profile =
        asset(L"a.icc", L"[INSTALLDIR]", L"checkVersionBeforeInstall='true' AssetType='Color'");

    EXPECT_EQ(generate(profile), CommandResult::VersionUnreadable);
    EXPECT_TRUE(log.has(L"Error in reading color profile version of source"));

    const UniqueFile inUse = lockFile(installed(L"a.icc"));
    EXPECT_EQ(generate(profile), CommandResult::Success);
    EXPECT_THAT(commands, IsEmpty());
}

TEST_F(Assets, APreferenceIsPlacedButNeverReplaced)
{
    stage(L"prefs\\mine");
    stage(L"prefs\\fresh");
    writeFile(installed(L"mine"), "edited");

    install(asset(L"prefs", L"[INSTALLDIR]", L"isUserPreferences='true'"));

    EXPECT_EQ(readTree(installDir), (FileTree{{L"fresh", "new"}, {L"mine", "edited"}}));
}

TEST_F(Assets, ABlindCopyPrefersTheMediaFolderAndHeedsItsFlags)
{
    for (const wchar_t* const name : {L"plain", L"kept", L"preference"})
        writeFile(root / concat(L"media\\BlindCopy\\Pkg\\", name), "from the media");
    stage(L"plain");
    properties.setProperties({{L"appJsonPath", root / L"media\\Application.json"}, {L"currentPackageName", L"Pkg"}});

    install(L"<BlindCopy source='[StagingFolder]\\plain' target='[INSTALLDIR]'/>"
            L"<BlindCopy source='[StagingFolder]\\kept' target='[INSTALLDIR]' isPermanent='true'/>"
            L"<BlindCopy source='[StagingFolder]\\preference' target='[INSTALLDIR]' isUserPreferences='true'/>");
    EXPECT_EQ(readFile(installed(L"plain")), "from the media");
    EXPECT_THAT(readTree(root / L"media"), SizeIs(3));

    properties.setProperty(L"DeleteUserPreferences", L"false");
    uninstall();
    EXPECT_THAT(readTree(installDir), ElementsAre(Key(L"kept"), Key(L"preference")));
}

TEST_F(Assets, AFontIsCopiedLoadedAndRegistered)
{
    const RegistryTree before = readRegistry(kFontsKey);
    const std::wstring name = readFontFullName(stage(L"Sample.otf", realFont())).value();
    const std::wstring font = asset(L"Sample.otf", L"[INSTALLDIR]\\new folder", L"AssetType='Font'");

    install(font);

    EXPECT_THAT(commandNames(), ElementsAre(L"CopyFile", L"Font", L"SetRegistryValue"));
    EXPECT_EQ(readRegistryText(HKEY_LOCAL_MACHINE, kFontsKey, name + L" (OpenType)"),
              installed(L"new folder\\Sample.otf"));

    ASSERT_EQ(generate(font), CommandResult::Success);
    EXPECT_THAT(commandNames(), ElementsAre(L"Font", L"CopyFile", L"Font", L"SetRegistryValue"));

    uninstall();
    EXPECT_FALSE(exists(installDir));
    EXPECT_EQ(readRegistry(kFontsKey), before);
    EXPECT_FALSE(RemoveFontResourceW(installed(L"new folder\\Sample.otf").c_str())) << "still loaded";
}

TEST_F(Assets, AFileThatIsNoFontIsNamedAfterItselfAndFailsToLoad)
{
    stage(L"Not.A.Font.OTF");
    ASSERT_EQ(generate(asset(L"Not.A.Font.OTF", L"[FontsFolder]", L"AssetType='Font'")), CommandResult::Success);

    EXPECT_EQ(execute(), CommandResult::FontFailed);
    EXPECT_THAT(toUTF8String(commands.back()->getRepairXml()),
                AllOf(HasSubstr("<Name>Not.A.Font (TrueType)</Name>"), HasSubstr("<Value>Not.A.Font.OTF</Value>")));
}

} // namespace
