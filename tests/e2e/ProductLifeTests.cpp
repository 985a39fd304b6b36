#include "core/text/Strings.h"
#include "e2e/LoadedLibrary.h"
#include "support/LoopbackServer.h"
#include "support/Recorder.h"

#include <filesystem>

using test::Driver;
using test::Product;
using testing::ElementsAre;

namespace {

std::atomic<int> loggerObjectCalls;

class ProductLife : public test::LoadedLibrary {
protected:
    ProductLife() { server_.serveFolder(folder_ / L"site"); }

    Product publishEditor(const std::wstring& version)
    {
        Product editor(L"EDIT", version);
        editor.set(L"AppLaunch", L"[InstallDir]\\editor.exe").set(L"Name", L"R&D Editor");
        editor.package(L"Core")
            .set(L"PackageVersion", version)
            .file(L"editor.exe", program_.image())
            .file(L"version.txt", toUTF8String(version));
        editor.package(L"Samples").set(L"Type", L"noncore").file(L"samples/big.bin", test::Content::generated(300'000));
        editor.module(L"samples", L"OnDemand", {L"Samples"});
        editor.writeSite(folder_ / L"site", server_.url());
        return editor;
    }

    Driver online(const Product& product) const
    {
        return Driver(product).site(server_.url()).installDir(folder_ / L"My Apps");
    }

    /// "1", "0", or the status of a failure.
    static std::wstring installStatus(const Driver& query)
    {
        std::uint32_t installed = 7;
        const std::uint32_t status = FELKO(felkoGetProductInstallStatus)(nullptr, query.xml().c_str(), &installed);
        return std::to_wstring(status != 0 ? status : installed);
    }

    /// Asks as a careful client does: for the size, then with one character too few, then with exactly enough.
    template <typename Size, typename Query>
    static std::wstring answerOf(Query query)
    {
        std::wstring buffer = L"untouched";
        Size size = static_cast<Size>(-1);
        if (const std::uint32_t status = query(buffer.data(), &size); status != FELKO_STATUS_BUFFER_TOO_SMALL)
            return std::to_wstring(status);

        Size tooSmall = size - 1;
        buffer.assign(size + 1, L'?');
        EXPECT_STATUS(query(buffer.data(), &tooSmall), BUFFER_TOO_SMALL);
        EXPECT_EQ(tooSmall, size);
        EXPECT_EQ(buffer.front(), L'?');
        EXPECT_STATUS(query(buffer.data(), &size), SUCCESS);
        EXPECT_EQ(buffer.back(), L'?');
        return buffer.c_str();
    }

    static std::wstring versions(const Driver& query)
    {
        return answerOf<std::int32_t>(
            std::bind_front(FELKO(felkoGetProductInstalledVersions), nullptr, query.xml().c_str()));
    }

    static std::wstring launchPath(const Driver& query)
    {
        return answerOf<std::uint32_t>(std::bind_front(FELKO(felkoGetProductLaunchPath), query.xml().c_str()));
    }

    static std::wstring productList(bool topLevelOnly)
    {
        return answerOf<std::uint32_t>(std::bind_front(FELKO(felkoGetInstalledProductsList), topLevelOnly));
    }

    static std::wstring references(const Driver& query)
    {
        std::uint32_t count = 7;
        const std::wstring answer = answerOf<std::uint32_t>([&](wchar_t* buffer, std::uint32_t* size) {
            return FELKO(felkoGetProductReferenceInfo)(query.xml().c_str(), buffer, size, &count);
        });
        return std::to_wstring(count) + L" " + answer;
    }

    static std::uint32_t launch(const Driver& query) { return FELKO(felkoLaunchProduct)(nullptr, query.xml().c_str()); }

    std::wstring availableUpdates(const Driver& request) const
    {
        wchar_t* text = nullptr;
        const std::uint32_t status = FELKO(felkoGetAvailableUpdateInfo)(session_.c_str(), request.xml().c_str(), &text);
        return status != 0 ? std::to_wstring(status) : test::take(text);
    }

    test::LoopbackServer server_;
    test::Recorder program_;
    const std::wstring app_ = folder_ / L"My Apps\\EDIT";
};

} // namespace

TEST_F(ProductLife, FromTheFirstInstallToTheUninstall)
{
    Product fonts(L"FONTS", L"1.5");
    fonts.package(L"Fonts").file(L"fonts.txt", "fonts");
    fonts.writeSite(folder_ / L"site", server_.url());
    const Product first = publishEditor(L"1.0");
    const Product second = publishEditor(L"1.1");
    const Driver anyVersion = Driver(first).field(L"TirskVersion", L"").field(L"BaseVersion", L"1.0");

    EXPECT_EQ(installStatus(Driver(first)), L"105");
    EXPECT_EQ(productList(false), L"<ProductsInfo/>");
    EXPECT_EQ(launchPath(Driver(first)), L"111");
    EXPECT_EQ(references(Driver(fonts)), L"0 111");

    createSession();
    ASSERT_EQ(run(FELKO(felkoInstallProduct), online(first).dependency(Driver(fonts)).module(L"samples")), "completed");
    EXPECT_EQ(progress_.records().back().sessionId, session_);
    EXPECT_TRUE(test::Content::generated(300'000).equalsFile(app_ + L"\\samples\\big.bin"));
    EXPECT_EQ(installStatus(anyVersion), L"1");
    EXPECT_EQ(installStatus(Driver(first).setting(L"InstallLanguage", L"de_DE")), L"0");
    EXPECT_EQ(versions(anyVersion), L"1.0");
    EXPECT_EQ(launchPath(anyVersion), app_ + L"\\editor.exe");
    EXPECT_EQ(references(Driver(fonts)), L"1 <ProductInfo><Product><SAPCode>EDIT</SAPCode><version>1.0</version>"
                                         L"<platform>win64</platform></Product></ProductInfo>");
    EXPECT_TRUE(contains(productList(false), L"<SAPCode>FONTS</SAPCode>"));
    EXPECT_EQ(productList(true), L"<ProductsInfo><ProductInfo><SAPCode>EDIT</SAPCode><TirskVersion>1.0</TirskVersion>"
                                 L"<Platform>win64</Platform><InstallLang>en_US</InstallLang>"
                                 L"<DisplayName>R&amp;D Editor</DisplayName><BuildVersion>1.0</BuildVersion>"
                                 L"<Modules><Module><Id>samples</Id></Module></Modules></ProductInfo></ProductsInfo>");

    std::int32_t ample = 100, none = 0;
    bool moved = true;
    EXPECT_STATUS(FELKO(felkoGetProductInstalledVersions)(nullptr, anyVersion.xml().c_str(), nullptr, &ample),
                  BAD_REQUEST);
    EXPECT_STATUS(FELKO(felkoGetProductInstalledVersions)(nullptr, anyVersion.xml().c_str(), nullptr, &none),
                  BUFFER_TOO_SMALL);
    EXPECT_EQ(none, 4);
    EXPECT_STATUS(FELKO(felkoGetProductInstallDirIsMoved)(nullptr, L"not XML", &moved), SUCCESS);
    EXPECT_FALSE(moved);

    EXPECT_EQ(run(FELKO(felkoRepairProduct), Driver(first)), "completed");

    const std::wstring media = test::makeFolder(folder_ / L"media");
    ASSERT_EQ(run(FELKO(felkoDownloadProduct), online(second).media(media)), "completed");
    ASSERT_EQ(run(FELKO(felkoInstallUpdate), Driver(second).media(media)), "completed");
    EXPECT_EQ(test::readFile(app_ + L"\\version.txt"), "1.1");
    EXPECT_EQ(installStatus(Driver(first)), L"0");
    EXPECT_EQ(versions(anyVersion), L"1.1");
    EXPECT_EQ(launchPath(anyVersion), app_ + L"\\editor.exe");
    EXPECT_EQ(launchPath(Driver(first)), L"111");

    ASSERT_EQ(run(FELKO(felkoUnInstallProduct), Driver(second)), "completed");
    EXPECT_FALSE(test::exists(app_));
    EXPECT_EQ(installStatus(anyVersion), L"0");
    EXPECT_EQ(versions(anyVersion), L"");
    EXPECT_EQ(launchPath(anyVersion), L"111");
    EXPECT_EQ(references(Driver(second)), L"0 111");
    EXPECT_EQ(productList(false), L"<ProductsInfo/>");
}

TEST_F(ProductLife, LaunchesWithItsArguments)
{
    const Product editor = publishEditor(L"1.0");
    EXPECT_STATUS(launch(Driver(editor)), PRODUCT_NOT_INSTALLED);
    createSession();
    ASSERT_EQ(run(FELKO(felkoInstallProduct), online(editor)), "completed");

    EXPECT_STATUS(
        launch(Driver(editor).setting(L"commandLineArgument", L"a;b c").setting(L"LaunchInSameUserContext", L"true")),
        SUCCESS);
    EXPECT_THAT(program_.waitForCalls(1).at(0).arguments, ElementsAre(L"a", L"b c"));
    EXPECT_FALSE(log_.has(L"trying without de-elevation"));

    // This desktop has no shell whose user could be borrowed.
    EXPECT_STATUS(launch(Driver(editor)), SUCCESS);
    EXPECT_EQ(program_.waitForCalls(2).at(1).program, app_ + L"\\editor.exe");
    EXPECT_TRUE(log_.has(L"trying without de-elevation"));

    ASSERT_TRUE(MoveFileW((app_ + L"\\editor.exe").c_str(), (folder_ / L"gone.exe").c_str()));
    EXPECT_STATUS(launch(Driver(editor)), LAUNCH_PATH_MISSING);
    test::makeFolder(app_ + L"\\editor.exe");
    EXPECT_STATUS(launch(Driver(editor)), LAUNCH_FAILED);
}

TEST_F(ProductLife, EveryProductIsLaunchedFromTheNativeFolders)
{
    createSession();
    for (const std::wstring platform : {L"win64", L"win32"}) {
        // Two codes, since one product of another platform would replace the first.
        const std::wstring folder = L"Tool-" + platform;
        Product tool(L"TOOL" + platform.substr(3));
        tool.set(L"Platform", platform)
            .set(L"AppLaunch", L"[ZervaProgramFiles]\\" + folder + L"\\tool.exe")
            .package(L"Core")
            .asset(L"[ZervaProgramFiles]\\" + folder)
            .file(L"tool.exe");
        const std::wstring media = tool.writeMedia(folder_ / folder);
        ASSERT_EQ(run(FELKO(felkoInstallProduct), Driver(tool).media(media)), "completed") << platform;
        EXPECT_EQ(launchPath(Driver(tool)), L"C:\\Program Files\\Zerva\\" + folder + L"\\tool.exe");
        EXPECT_TRUE(test::exists(launchPath(Driver(tool))));
    }
}

TEST_F(ProductLife, ACheckFindsTheUpdateEvenWhenAskedAtOnce)
{
    const Product editor = publishEditor(L"1.0");
    server_.serve("/dqx.xml",
                  "<channels><channel name='vym'><products><product><name>Editor</name><sapCode>EDIT</sapCode>"
                  "<tirskVersion>1.1</tirskVersion><baseVersion>1.0</baseVersion>"
                  "<platforms><platform id='win64'/></platforms></product></products></channel></channels>");
    const Driver check = Driver(editor)
                             .field(L"BaseVersion", L"1.0")
                             .setting(L"volqaDqxProductURL", server_.url("/dqx.xml"))
                             .setting(L"UpdateDescriptionServiceUrl", server_.url("/description"));
    server_.serve(
        "/description",
        "<UpdateDescriptionResponse><UpdateDescription>Faster</UpdateDescription></UpdateDescriptionResponse>");
    createSession();
    ASSERT_EQ(run(FELKO(felkoInstallProduct), online(editor)), "completed");

    std::wstring withinCallback;
    progress_.onRecord([&](const test::ProgressRecord& record) {
        if (record.isFinal() && withinCallback.empty())
            withinCallback = availableUpdates(check);
    });
    ASSERT_STATUS(start(FELKO(felkoCheckForUpdate), check), SUCCESS);
    const std::wstring updates = availableUpdates(check);
    EXPECT_TRUE(contains(updates, L">1.1<")) << updates;
    EXPECT_EQ(withinCallback, updates);
    EXPECT_EQ(progress_.waitForEnd().outcome(), "completed");

    EXPECT_EQ(run(FELKO(felkoRepairProduct), Driver(editor)), "completed");
    EXPECT_EQ(availableUpdates(check), L"197");
    terminate();
}

TEST_F(ProductLife, DownloadsSpeakToALoggerObject)
{
    static std::array<void (*)(), 28> slots;
    for (const int slot : {1, 3, 5, 7, 9})
        slots[slot] = [] { ++loggerObjectCalls; };
    static FelkoLogger logger{slots.data()};
    EXPECT_STATUS(FELKO(felkoSetLogger)(&logger), SUCCESS);

    createSession();
    EXPECT_EQ(run(FELKO(felkoInstallProduct), online(publishEditor(L"1.0"))), "completed");
    EXPECT_GT(loggerObjectCalls, 0);
}

TEST_F(ProductLife, LivesOnWhenACleanUpTookTheTemporaryFolderAway)
{
    // And the drive's work folder is somebody else's, so that each run needs the temporary folder.
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    test::makeFolderLink(L"C:\\zervaTemp", witness);
    const std::wstring missing = folder_ / L"gone\\Temp";
    for (const wchar_t* name : {L"TMP", L"TEMP"})
        SetEnvironmentVariableW(name, missing.c_str());
    const Product first = publishEditor(L"1.0");
    const std::wstring media = folder_ / L"media";

    createSession();
    ASSERT_EQ(run(FELKO(felkoInstallProduct), online(first)), "completed");
    ASSERT_EQ(run(FELKO(felkoUnInstallProduct), Driver(first)), "completed");
    test::removeTree(folder_ / L"gone");
    ASSERT_EQ(run(FELKO(felkoDownloadProduct), online(first).media(test::makeFolder(media))), "completed");
    test::removeTree(folder_ / L"gone");
    ASSERT_EQ(run(FELKO(felkoInstallProduct), Driver(first).media(media).installDir(folder_ / L"My Apps")),
              "completed");
    EXPECT_EQ(test::readFile(app_ + L"\\version.txt"), "1.0");
    ASSERT_EQ(run(FELKO(felkoUnInstallProduct), Driver(first)), "completed");
    EXPECT_FALSE(test::exists(app_));
    EXPECT_TRUE(std::filesystem::is_empty(witness));
    test::removeFolderLink(L"C:\\zervaTemp");
}
