#include "core/text/Strings.h"
#include "e2e/LoadedLibrary.h"
#include "support/ChildProcess.h"
#include "support/LoopbackServer.h"
#include "support/Recorder.h"
#include "support/Waiting.h"

using test::Driver;
using test::kEmptyRequest;
using testing::IsEmpty;

namespace {

class Library : public test::LoadedLibrary {
protected:
    static std::vector<test::OperationExport*> operations()
    {
        return {FELKO(felkoInstallProduct), FELKO(felkoInstallUpdate),   FELKO(felkoUnInstallProduct),
                FELKO(felkoRepairProduct),  FELKO(felkoDownloadProduct), FELKO(felkoCheckForUpdate)};
    }
};

template <typename T>
const T* inImage(HMODULE module, DWORD address)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(module) + address);
}

} // namespace

TEST_F(Library, ExportsExactlyItsNamesWithTheirOrdinals)
{
    const HMODULE module = GetModuleHandleW(L"Felko.dll");
    const auto* headers = inImage<IMAGE_NT_HEADERS>(module, inImage<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
    const auto* exports = inImage<IMAGE_EXPORT_DIRECTORY>(
        module, headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    ASSERT_EQ(exports->NumberOfFunctions, 21u);
    ASSERT_EQ(exports->NumberOfNames, 21u);

    // The table of names is sorted, so the ordinals follow the alphabet when they count up along it.
    std::vector<std::string> names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(inImage<char>(module, inImage<DWORD>(module, exports->AddressOfNames)[i]));
        EXPECT_EQ(exports->Base + inImage<WORD>(module, exports->AddressOfNameOrdinals)[i], i + 1) << names.back();
    }
    EXPECT_THAT(names,
                testing::ElementsAre(
                    "felkoAreUpdatesEnabled", "felkoCheckAndReportConflictingProcess", "felkoCheckForUpdate",
                    "felkoControlProgress", "felkoCreateSession", "felkoDownloadProduct", "felkoGetAvailableUpdateInfo",
                    "felkoGetInstalledProductsList", "felkoGetProductInstallDirIsMoved", "felkoGetProductInstallStatus",
                    "felkoGetProductInstalledVersions", "felkoGetProductLaunchPath", "felkoGetProductReferenceInfo",
                    "felkoInstallProduct", "felkoInstallUpdate", "felkoLaunchProduct", "felkoRepairProduct",
                    "felkoSetLogger", "felkoSetLoggerFnPtr", "felkoTerminateSession", "felkoUnInstallProduct"));
}

TEST_F(Library, CarriesItsVersion)
{
    const std::wstring path = test::builtFile(L"Felko.dll");
    std::vector<std::byte> resource(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    VS_FIXEDFILEINFO* record = nullptr;
    UINT size = 0;
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, resource.size(), resource.data()) &&
                VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&record), &size));
    EXPECT_EQ(record->dwFileVersionMS, static_cast<DWORD>(MAKELONG(6, 5)));
    EXPECT_EQ(record->dwFileVersionLS, static_cast<DWORD>(MAKELONG(788, 0)));
}

TEST_F(Library, RefusesNullArguments)
{
    const auto callback = test::ProgressLog::callback();
    const wchar_t* const xml = kEmptyRequest;
    wchar_t buffer[1], *text;
    std::uint32_t number;
    std::int32_t size;
    bool flag;

    std::vector<std::uint32_t> statuses = {
        FELKO(felkoControlProgress)(nullptr, 2, xml),
        FELKO(felkoControlProgress)(L"id", 2, nullptr),
        FELKO(felkoGetAvailableUpdateInfo)(nullptr, xml, &text),
        FELKO(felkoGetAvailableUpdateInfo)(L"id", nullptr, &text),
        FELKO(felkoGetAvailableUpdateInfo)(L"id", xml, nullptr),
        FELKO(felkoGetProductInstallStatus)(nullptr, nullptr, &number),
        FELKO(felkoGetProductInstallStatus)(nullptr, xml, nullptr),
        FELKO(felkoGetProductInstallDirIsMoved)(nullptr, nullptr, &flag),
        FELKO(felkoGetProductInstallDirIsMoved)(nullptr, xml, nullptr),
        FELKO(felkoGetProductInstalledVersions)(nullptr, nullptr, buffer, &size),
        FELKO(felkoGetProductInstalledVersions)(nullptr, xml, buffer, nullptr),
        FELKO(felkoLaunchProduct)(nullptr, nullptr),
    };
    for (const auto operation : operations()) {
        statuses.insert(statuses.end(), {operation(nullptr, xml, callback), operation(L"id", nullptr, callback),
                                         operation(L"id", xml, nullptr)});
    }
    EXPECT_THAT(log_.lines(), IsEmpty());

    statuses.insert(statuses.end(),
                    {
                        FELKO(felkoTerminateSession)(nullptr),
                        FELKO(felkoGetProductLaunchPath)(nullptr, buffer, &number),
                        FELKO(felkoGetProductLaunchPath)(xml, nullptr, &number),
                        FELKO(felkoGetProductLaunchPath)(xml, buffer, nullptr),
                        FELKO(felkoGetProductReferenceInfo)(nullptr, buffer, &number, &number),
                        FELKO(felkoGetProductReferenceInfo)(xml, nullptr, &number, &number),
                        FELKO(felkoGetProductReferenceInfo)(xml, buffer, nullptr, &number),
                        FELKO(felkoGetProductReferenceInfo)(xml, buffer, &number, nullptr),
                        FELKO(felkoGetInstalledProductsList)(false, nullptr, &number),
                        FELKO(felkoGetInstalledProductsList)(false, buffer, nullptr),
                        FELKO(felkoAreUpdatesEnabled)(nullptr),
                        FELKO(felkoCheckAndReportConflictingProcess)(nullptr, &text, false),
                        FELKO(felkoCheckAndReportConflictingProcess)(xml, nullptr, false),
                        FELKO(felkoCreateSession)(nullptr, test::LogCapture::function(), FELKO_CLIENT_DESKTOP),
                    });
    EXPECT_THAT(statuses, testing::Each(FELKO_STATUS_BAD_REQUEST));
    EXPECT_STATUS(FELKO(felkoSetLogger)(nullptr), UNEXPECTED);

    // These few log their entry line before they look at their arguments.
    std::vector<std::wstring> entries;
    for (const test::LogLine& line : log_.lines())
        entries.push_back(line.text);
    EXPECT_THAT(entries,
                testing::ElementsAre(L"Inside felkoTerminateSession", L"Inside felkoGetProductLaunchPath",
                                     L"Inside felkoGetProductLaunchPath", L"Inside felkoGetProductLaunchPath",
                                     L"Inside felkoGetProductReferenceInfo", L"Inside felkoGetProductReferenceInfo",
                                     L"Inside felkoGetProductReferenceInfo", L"Inside felkoGetProductReferenceInfo",
                                     L"Inside felkoGetInstalledProductsList", L"Inside felkoGetInstalledProductsList",
                                     L"Inside felkoAreUpdatesEnabled", L"Inside felkoCheckAndReportConflictingProcess",
                                     L"Inside felkoCheckAndReportConflictingProcess", L"Inside felkoCreateSession"));

    // A null log function switches logging off, though the call fails.
    EXPECT_STATUS(FELKO(felkoCreateSession)(nullptr, nullptr, FELKO_CLIENT_DESKTOP), BAD_REQUEST);
    const std::size_t logged = log_.lines().size();
    EXPECT_STATUS(FELKO(felkoAreUpdatesEnabled)(&flag), SUCCESS);
    EXPECT_EQ(log_.lines().size(), logged);
}

TEST_F(Library, KnowsASessionOnlyByItsExactId)
{
    createSession();
    const std::wstring other = toLowerAscii(session_);
    wchar_t* text = nullptr;
    for (const auto operation : operations())
        EXPECT_STATUS(operation(other.c_str(), L"not XML", test::ProgressLog::callback()), UNKNOWN_SESSION);
    EXPECT_STATUS(FELKO(felkoControlProgress)(other.c_str(), 2, kEmptyRequest), UNKNOWN_SESSION);
    EXPECT_STATUS(FELKO(felkoGetAvailableUpdateInfo)(other.c_str(), kEmptyRequest, &text), UNKNOWN_SESSION);
    EXPECT_TRUE(log_.has(L"session '" + other + L"' not found"));

    EXPECT_STATUS(FELKO(felkoControlProgress)(session_.c_str(), 5, kEmptyRequest), SUCCESS);
    EXPECT_STATUS(FELKO(felkoGetAvailableUpdateInfo)(session_.c_str(), kEmptyRequest, &text), NO_UPDATE_CHECK);
    EXPECT_EQ(text, nullptr);
}

TEST_F(Library, ChecksForUpdatesOfAProductCodeAlone)
{
    createSession();
    const wchar_t* const request = L"<DriverInfo><ProductInfo><SAPCode>EDIT</SAPCode></ProductInfo></DriverInfo>";
    EXPECT_STATUS(FELKO(felkoCheckForUpdate)(session_.c_str(), request, test::ProgressLog::callback()), SUCCESS);
    cancel();
    EXPECT_THAT(progress_.waitForEnd().outcome(), testing::AnyOf("cancelled 129", testing::StartsWith("failed")));
}

TEST_F(Library, MarkerFilesShowTheOpenSession)
{
    const std::wstring markers = concat(test::kMakerCommonFolder, L"\\Installers\\FelkoSession");
    SetFileAttributesW(test::writeFile(markers + L"\\_metadata", "stale").c_str(), FILE_ATTRIBUTE_READONLY);

    createSession(FELKO_CLIENT_STANDALONE);
    EXPECT_TRUE(log_.has(L"Exiting felkoCreateSession, new session ID is '" + session_ + L"'"));
    test::FileTree files = test::readTree(markers);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files[L"_data"], "SessionGuid:" + toUTF8String(session_) + " ClientMode:1");
    EXPECT_EQ(files[L"_metadata"].size(), 40u);
    EXPECT_EQ(files[L"_cookie"], "");
    EXPECT_EQ(run(FELKO(felkoInstallProduct), Driver(test::Product())), "refused 103");
    EXPECT_TRUE(log_.has(L"ESD Directory must be specified in ESD mode"));

    EXPECT_STATUS(terminate(), SUCCESS);
    EXPECT_THAT(test::readTree(markers), IsEmpty());

    test::writeFile(markers + L"\\_data", "of a session that died");
    EXPECT_STATUS(terminate(), UNKNOWN_SESSION);
    EXPECT_THAT(test::readTree(markers), IsEmpty());
    EXPECT_TRUE(log_.has(L"Exiting felkoTerminateSession, successfully closed session '102'"));
}

TEST_F(Library, LogsRequestsWithoutTheirSecrets)
{
    const std::wstring request =
        L"<DriverInfo><RequestInfo><Shown>visible</Shown>"
        L"<ProxyPassword>secret</ProxyPassword><ProxyPassword>secret</ProxyPassword>"
        L"<PROXYUSERNAME>secret</PROXYUSERNAME><FeaturesData>secret</FeaturesData>"
        L"<userAuthenticationToken>secret</userAuthenticationToken><X-Api-Key>secret</X-Api-Key>"
        L"</RequestInfo><ProductInfo><Platform>win64</Platform></ProductInfo>"
        L"<RequestInfo><proxypassword>secret</proxypassword></RequestInfo></DriverInfo>";
    createSession();
    for (const std::wstring& xml : {request, request + L"<unclosed>"}) {
        std::uint32_t installed = 0;
        EXPECT_STATUS(FELKO(felkoInstallProduct)(session_.c_str(), xml.c_str(), test::ProgressLog::callback()),
                      BAD_REQUEST);
        EXPECT_STATUS(FELKO(felkoGetProductInstallStatus)(nullptr, xml.c_str(), &installed), BAD_REQUEST);
        FELKO(felkoControlProgress)(session_.c_str(), FELKO_CONTROL_RESUME, xml.c_str());
    }
    EXPECT_TRUE(log_.has(L"Inside felkoInstallProduct with request "
                         L"<DriverInfo><RequestInfo><Shown>visible</Shown></RequestInfo>"
                         L"<ProductInfo><Platform>win64</Platform></ProductInfo><RequestInfo/></DriverInfo> "));
    EXPECT_FALSE(log_.has(L"secret"));
}

TEST_F(Library, AnAdministratorCanSuppressUpdates)
{
    const std::wstring preferences =
        concat(test::kMakerCommonFolder, L"\\KivUpdaterInventory\\1.0\\ZervaUpdaterAdminPrefs.dat");
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true},
        {"<Preferences><Suppressed>1</Suppressed></Preferences>", false},
        {"<Preferences><Suppressed>true</Suppressed></Preferences>", true},
        {"not XML", true},
    };
    for (const auto& [content, expected] : cases) {
        if (content)
            test::writeFile(preferences, content);
        bool enabled = !expected;
        EXPECT_STATUS(FELKO(felkoAreUpdatesEnabled)(&enabled), SUCCESS);
        EXPECT_EQ(enabled, expected) << content;
    }
}

TEST_F(Library, StopsAConflictingProgramOnlyWhenAskedTo)
{
    test::Recorder recorder({.stay = true});
    const UniqueHandle process = recorder.start(recorder.installAt(folder_ / L"Agent.exe"));
    const auto report = [](const wchar_t* xml, bool terminate) {
        wchar_t unset[] = L"unset", *text = unset;
        const std::uint32_t status = FELKO(felkoCheckAndReportConflictingProcess)(xml, &text, terminate);
        return std::to_wstring(status) + L" " + test::take(text);
    };
    const wchar_t* const agent =
        L"<ConflictingProcesses><ConflictingProcess headless='true' forceKillAllowed='true' zervaOwned='true'>"
        L"<RegularExpression>^agent\\.exe$</RegularExpression><ProcessDisplayName>Agent</ProcessDisplayName>"
        L"</ConflictingProcess></ConflictingProcesses>";

    EXPECT_TRUE(contains(report(agent, false), L"<process isRunning=\"true\">Agent</process>"));
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(contains(report(agent, true), L"<process isKilled=\"true\">Agent</process>"));
    EXPECT_EQ(report(agent, false), L"0 ");
    EXPECT_EQ(report(L"not XML", false), L"106 (null)");
}

TEST_F(Library, CanBeLoadedUsedAndFreedAgain)
{
    test::LoopbackServer server;
    server.serveFolder(folder_ / L"site");
    test::Product product;
    product.package(L"Core").file(L"a.txt", "a");
    product.writeSite(folder_ / L"site", server.url());

    for (int round = 0; round < 3; ++round) {
        load();
        createSession();
        EXPECT_EQ(run(FELKO(felkoInstallProduct), Driver(product).site(server.url()).installDir(folder_ / L"app")),
                  "completed");
        EXPECT_EQ(run(FELKO(felkoUnInstallProduct), Driver(product)), "completed");
        EXPECT_STATUS(terminate(), SUCCESS);
        session_.clear();

        library_ = {};
        ASSERT_TRUE(test::eventually([] { return !GetModuleHandleW(L"Felko.dll"); }));
    }
}

TEST_F(Library, TheExampleClientExitsWithItsOutcome)
{
    test::Product product;
    product.package(L"Core").file(L"a.txt", "a");
    const Driver request = Driver(product).media(product.writeMedia(folder_ / L"media")).installDir(folder_ / L"app");
    const std::wstring file = test::writeFile(folder_ / L"request.xml", toUTF8String(request.xml()));
    const auto client = [&](const std::wstring& operation) {
        return test::ChildProcess(test::builtFile(L"felko-client.exe"), operation + L" " + file).waitForExit();
    };

    EXPECT_EQ(client(L"install"), 0u);
    EXPECT_EQ(test::readFile(folder_ / L"app\\DEMO\\a.txt"), "a");
    test::removeTree(folder_ / L"media\\Application.json");
    EXPECT_EQ(client(L"install"), 1u) << "a failed record";
    EXPECT_EQ(client(L"uninstall"), 1u) << "a refused request";
    EXPECT_EQ(client(L"unheard-of"), 2u);
}

using SecondProcess = test::LoadedLibrary;

TEST_F(SecondProcess, IsRefusedUntilTheFirstIsKilled)
{
    test::LoopbackServer server;
    const auto stall = server.hold({});
    const std::wstring request =
        test::writeFile(folder_ / L"request.xml", toUTF8String(Driver(test::Product()).site(server.url()).xml()));
    test::ChildProcess first(test::builtFile(L"felko-client.exe"), L"install " + request);
    ASSERT_TRUE(stall->awaitArrival());
    const std::wstring marker = concat(test::kMakerCommonFolder, L"\\Installers\\FelkoSession\\_data");
    const std::string firstSession = test::readFile(marker);

    wchar_t unset[] = L"unset", *id = unset;
    EXPECT_STATUS(FELKO(felkoCreateSession)(&id, test::LogCapture::function(), FELKO_CLIENT_DESKTOP), ENGINE_BUSY);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(test::readFile(marker), firstSession);

    first.kill();
    createSession();
    EXPECT_NE(test::readFile(marker), firstSession);
}
