#include "catalogue/services/AppManifestDownloader.h"
#include "catalogue/services/ServiceFixture.h"
#include "core/DocumentLimits.h"
#include "core/text/Strings.h"
#include "support/Gzip.h"
#include "support/SecureTunnel.h"
#include "support/TestClock.h"
#include "support/TestFiles.h"

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using enum ProgressMessageType;

namespace {

constexpr char kQueryTail[] = "&platform=win32&platform=win64&payload=true&productType=Desktop&_type=xml";

class CatalogueQuery : public test::ServiceFixture {
protected:
    CatalogueQuery() { settings.setProperty(L"userAuthenticationToken", L"secret-token"); }

    std::optional<std::wstring> fetch(const std::wstring& url, CatalogueMethod method = CatalogueMethod::Post)
    {
        return AppManifestDownloader::fetchCatalogue(url, {L"b&c d", L"a"}, settings, method);
    }
};

class ManifestDownload : public test::ServiceFixture {
protected:
    ManifestDownload()
    {
        settings.setProperty(L"PackageServiceURL", server.url("/v2"));
        server.serve("/v2", "{\"v\":2}");
    }

    DownloadedManifest download(const std::wstring& sapCode = L"EDIT")
    {
        return downloader.downloadApplicationJson(sapCode, L"1.0", folder / L"new", settings);
    }

    std::string downloaded() const { return test::readFile(folder / L"new\\Application.json"); }

    test::TestClock clock{1s};
    test::TempFolder folder;
    AppManifestDownloader downloader{*this, state, [this] { return settings; }};
};

} // namespace

TEST_F(CatalogueQuery, GoesOverTlsWithTheUsersToken)
{
    const test::SecureTunnel tunnel(server.port());
    server.serve("/own", "own");

    ASSERT_EQ(fetch(L"https://own.zerva.example/own"), L"own");
    const test::Request request = lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.query, std::string("&channel=a&channel=b%26c%20d") + kQueryTail);
    for (const auto& [name, value] : std::map<std::string, std::string>{{"Authorization", "Bearer secret-token"},
                                                                        {"x-api-key", "QX_RM_TVB_4_2"},
                                                                        {"x-zerva-app-id", "wolp-jvcore-desktop"},
                                                                        {"x-zerva-app-version", "5.6.0.788"},
                                                                        {"User-Agent", "Quarrendel/5.6.0.788/Win-10.0"},
                                                                        {"Content-Type", "application/json"},
                                                                        {"Accept-Encoding", "compress, gzip"}})
        EXPECT_EQ(request.header(name), value);

    for (const wchar_t* url : {L"http://own.zerva.example/own", L"https://own.zerva.example:443/own"}) {
        EXPECT_EQ(fetch(url), L"own");
        EXPECT_EQ(lastRequest().header("Authorization"), "Bearer secret-token");
    }
    EXPECT_FALSE(log.has(L"secret-token"));
}

TEST_F(CatalogueQuery, GoesToAnotherPortOnlyAsPlainHttpWithoutTheToken)
{
    server.serve("/all", "plain");
    settings.setProperty(L"x-api-key", L"own key");
    EXPECT_EQ(fetch(server.url("/all?kept=1"), CatalogueMethod::Get), L"plain");
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_THAT(lastRequest().query, testing::StartsWith("kept=1&channel=a&"));
    EXPECT_EQ(lastRequest().header("x-api-key"), "own key");
    EXPECT_EQ(lastRequest().header("Authorization"), std::nullopt);

    server.forgetRequests();
    for (const std::wstring& url :
         {L"https://" + server.address() + L"/all", server.address() + L"/all", server.url() + L"x/all", server.url(),
          L"http://127.0.0.1:" + std::to_wstring(65536 + server.port()) + L"/all"})
        EXPECT_EQ(fetch(url), std::nullopt) << url;
    settings.setProperty(L"x-api-key", L"key\r\nSmuggled: yes");
    EXPECT_EQ(fetch(server.url("/all")), std::nullopt);
    EXPECT_THAT(server.requests(), IsEmpty());

    // The broken key keeps this one from being sent.
    EXPECT_EQ(fetch(L""), std::nullopt);
    EXPECT_TRUE(log.has(L"/zerva-dqx-external/core/v5/products/all?&channel=a&"));
}

TEST_F(CatalogueQuery, LogsOnAtTheProxyAndFailsOnAnErrorStatus)
{
    const test::InternetSettings proxied({.proxy = server.address()});
    server.requireProxyLogin("ann", "right");
    settings.setProperties({{L"ProxyUserName", L"ann"}, {L"ProxyPassword", L"right"}});
    EXPECT_EQ(fetch(L"http://own.zerva.example:80/missing"), std::nullopt);
    EXPECT_TRUE(log.has(L"Failed  DQX xml from v5 Error code: 404"));
}

TEST_F(ManifestDownload, AsksTheEndpointThatTheSettingsChoose)
{
    server.serve("/v3", "{\"v\":3}");
    server.serve("/files/EDIT/1.0/win64/Application.json", "{}");
    const struct {
        PropertyMap moreSettings;
        std::string target;
        std::optional<std::string> buildGuid;
        std::string content;
    } cases[] = {
        {{}, "/v2?name=EDIT&version=1.0&platform=win64&platform=win32", {}, "{\"v\":2}"},
        {{{L"Platform", L"win64"},
          {L"BuildVersion", L"7#?%"},
          {L"BuildGuid", L"g"},
          {L"PackageServiceURLV3", server.url("/v3")}},
         "/v3?name=EDIT&version=1.0&platform=win64&build=7%23%3F%25",
         "g",
         "{\"v\":3}"},
        {{{L"BuildVersion", L""}, {L"VolqaPackageServiceURL", server.url("/files")}},
         "/files/EDIT/1.0/win64/Application.json?name=EDIT&version=1.0&platform=win64",
         {},
         "{}"},
    };
    for (const auto& [moreSettings, target, buildGuid, content] : cases) {
        settings.setProperties(moreSettings);
        messages.clear();
        EXPECT_THAT(download(), testing::FieldsAre(server.url(target), std::to_wstring(content.size())));
        EXPECT_EQ(downloaded(), content);
        EXPECT_EQ(lastRequest().target, target);
        EXPECT_EQ(lastRequest().header("x-zerva-build-guid"), buildGuid);
        EXPECT_EQ(lastRequest().header("x-zerva-app-id"), "wolp-jvcore-desktop");
        EXPECT_EQ(lastRequest().header("x-api-key"), "QX_RM_TVB_4_2");
        EXPECT_EQ(lastRequest().header("User-Agent"), "Quarrendel/5.6.0.788/Win-10.0");
        EXPECT_THAT(messages, ElementsAre(Field(&ProgressMessage::type, ExtraPoint)));
    }
}

TEST_F(ManifestDownload, RefusesWhatCannotBeAsked)
{
    EXPECT_EQ(test::statusOf([&] { download(L""); }), Status::DownloadFailed);
    settings.setProperties({{L"PackageServiceURLV3", server.url("/v2")}, {L"BuildGuid", L"g\nSmuggled: yes"}});
    EXPECT_EQ(test::statusOf([&] { download(); }), Status::DownloadFailed);
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(ManifestDownload, FailsForAMissingFileAndLeavesNoOldOne)
{
    download();
    server.fail({}, 404);
    const JV::CException failure = test::failureOf([&] { download(); });
    EXPECT_EQ(failure.code(), Status::DownloadNotFound);
    EXPECT_THAT(failure.message(), AllOf(testing::StartsWith(L"{" + server.url("/v2")), testing::EndsWith(L"}")));
    EXPECT_FALSE(test::exists(folder / L"new\\Application.json"));
}

TEST_F(ManifestDownload, ADocumentBeyondTheBoundIsUnsound)
{
    const std::string tooLarge(kLargestDocument + 1, ' ');
    server.serve("/v2", test::gzipOf(tooLarge), {.headers = {{"Content-Encoding", "gzip"}}});
    EXPECT_EQ(test::statusOf([&] { download(); }), Status::BadMetadata);
    // A stream without a length is cut at the bound in the engine's own tests: here it would take a minute to arrive.
    server.serve("/v2", tooLarge);
    EXPECT_EQ(test::statusOf([&] { download(); }), Status::BadMetadata);
    EXPECT_FALSE(test::exists(folder / L"new\\Application.json"));

    server.serve("/update", tooLarge);
    EXPECT_EQ(test::statusOf([&] {
                  downloader.downloadManifestFile(server.url("/update"), folder.path(), L"update.xml", settings);
              }),
              Status::BadDownloadManifest);
}

TEST_F(ManifestDownload, RetriesALostConnectionThreeTimes)
{
    server.cut({}, 3);
    EXPECT_EQ(test::statusOf([&] { download(); }), Status::ConnectionFailed);
    EXPECT_TRUE(log.has(L"Attempting a force retry for the '3' time"));
    EXPECT_FALSE(log.has(L"'4' time"));
    EXPECT_THAT(clock.pauses(), testing::IsSupersetOf({1000ms, 2000ms, 3000ms}));
    EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ManifestDownload, WaitsForTheUserAndTakesTheNewProxyLogin)
{
    const test::InternetSettings proxied({.proxy = server.address()});
    server.requireProxyLogin("ann", "right");
    settings.setProperty(L"PackageServiceURL", L"http://content.zerva.example/v2");

    EXPECT_EQ(test::statusOf([&] {
                  downloader.downloadManifestFile(L"http://content.zerva.example/v2", folder.path(), L"a", settings);
              }),
              Status::ProxyAuthenticationRequired);
    EXPECT_THAT(messages, IsEmpty());

    onMessage = [&](const ProgressMessage& message) {
        if (message.type != WorkflowWaiting)
            return;
        settings.setProperties(
            {{L"ProxyUserName", L"ann"}, {L"ProxyPassword", messages.size() > 1 ? L"right" : L"wrong"}});
        messages.size() > 2 ? state.cancel() : state.resume();
    };
    download();
    EXPECT_EQ(downloaded(), "{\"v\":2}");
    const auto waiting = Field(&ProgressMessage::code, Status::ProxyAuthenticationRequired);
    EXPECT_THAT(messages, ElementsAre(waiting, waiting, Field(&ProgressMessage::type, ExtraPoint)));
}

TEST_F(ManifestDownload, StopsOnACancelWhileItRunsOrWaits)
{
    onMessage = [&](const ProgressMessage&) { state.cancel(); };
    server.hold({});
    EXPECT_THROW(download(), JV::EException);
    EXPECT_THAT(test::readTree(folder / L"new"), IsEmpty()) << "no partial file stays";

    server.clearRules();
    EXPECT_THROW(download(), JV::EException) << "a cancel holds";

    state.reset();
    server.fail({}, 407, {{"Proxy-Authenticate", "Basic"}});
    onMessage = [&](const ProgressMessage& message) {
        if (message.type == WorkflowWaiting)
            state.cancel();
    };
    EXPECT_THROW(download(), JV::EException);
}
