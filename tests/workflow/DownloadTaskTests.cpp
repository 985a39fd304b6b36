/*
 * Tests downloads from a local server that can be told to damage, refuse, delay or cut its
 * answers. The fixture's product has one package with one file of 200,000 generated bytes;
 * online() offers it on the server, and kArchive is the address of its archive there. A test first
 * lays down rules for the server, then runs a request, and checks the outcome, the log, the
 * requests that arrived and what is left on disk. Where silence matters, the test moves the clock
 * itself instead of waiting.
 */
#include "WorkflowTest.h"

#include "support/InternetSettings.h"

using testing::Key;
using testing::UnorderedElementsAre;

namespace {

constexpr char kArchive[] = "/DEMO/1.0/win64/Core.zip";

class DownloadTask : public WorkflowTest {
protected:
    DownloadTask() { product.package(L"Core").file(L"app.bin", content); }

    std::wstring target() const { return temp / L"target"; }
    // The media folder serves both ways: here it is where the download goes, and in a request
    // without a site it is where the installation reads from.
    Driver downloadOnly() { return online(product).media(test::makeFolder(target())); }
    bool isInstalled() const { return content.equalsFile(folderOf(product) + L"\\app.bin"); }

    const test::Content content = test::Content::generated(200'000);
    Product product;
};

TEST_F(DownloadTask, ADownloadOnlyRunLeavesAMediaFolderAndNothingElse)
{
    product.package(L"Another").file(L"another.txt", "another");

    const ProgressRecord end = run(WorkflowType::Download, downloadOnly().fastDownload().overlappedExtraction());
    newSession();

    EXPECT_EQ(end.outcome(), "completed");
    // Overlapped extraction was asked for, but a download-only run must not unpack; -1 stands
    // where a percentage would be.
    EXPECT_EQ(end.packages.at(L"Core").extractPercent, -1);
    EXPECT_THAT(test::readTree(target()), UnorderedElementsAre(Key(L"Application.json"), Key(L"Core.zip"),
                                                               Key(L"Another.zip"), Key(L"validation.xml")));
    EXPECT_THAT(machine(), IsEmpty());
    EXPECT_THAT(workFiles(), IsEmpty());

    // This request names no site, so the downloaded folder has to be enough for an installation.
    EXPECT_EQ(install(Driver(product).media(target())), "completed");
    EXPECT_TRUE(isInstalled());
}

TEST_F(DownloadTask, TheServersFoldersCanBeMirrored)
{
    const Driver request = downloadOnly()
                               .setting(L"replicateServerDirectoryStructure", L"true")
                               .setting(L"validationDirectory", target() + L"\\validation");

    // The mirror repeats the site's path, code, version and platform. The validation data has a
    // folder of its own and stays out of it.
    ASSERT_EQ(run(WorkflowType::Download, request).outcome(), "completed");
    EXPECT_THAT(test::readTree(target()),
                UnorderedElementsAre(Key(L"DEMO\\1.0\\win64\\Application.json"), Key(L"DEMO\\1.0\\win64\\Core.zip"),
                                     Key(L"validation\\Core.xml")));
}

TEST_F(DownloadTask, NoNameFromTheCatalogueLeadsOutOfTheMirror)
{
    // The names try parent folders with either separator, one with a blank behind the dots, and
    // drive letters. In the last address the slash of the query comes after the name, so cutting
    // at the last slash would overlook the drive letter.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Path", L"/../Core.zip"},
        {L"Path", L"/a\\..\\../Core.zip"},
        {L"Path", L"/.. /Core.zip"},
        {L"Path", L"C:/Core.zip"},
        {L"ValidationURLs.TYPE2", L"http://127.0.0.1/..\\Core.xml"},
        {L"ValidationURLs.TYPE2", L"http://127.0.0.1/C:Core.xml?a/b"},
    };
    const Product sound = product;

    for (const auto& [member, value] : cases) {
        SCOPED_TRACE(toUTF8String(value));
        // What a case sets would stay on the package, so each one starts from the untouched
        // product.
        product = sound;
        product.package(L"Core").set(member, value);
        const Driver request = downloadOnly().setting(L"replicateServerDirectoryStructure", L"true");
        EXPECT_EQ(run(WorkflowType::Download, request).outcome(), "failed 113");
    }
    // One GET for each case, six in all. The catalogue has to be fetched to learn the name, which
    // leaves no request for an archive or its validation data.
    EXPECT_EQ(server.requests({.method = "GET"}).size(), std::size(cases));
}

TEST_F(DownloadTask, AFolderOfTheClientsIsSharedAndNeverDeleted)
{
    Product library(L"LIB");
    library.package(L"First").file(L"first.txt", "first");
    library.package(L"Second").file(L"second.txt", "second");
    // A zip that does not come from this run, in the very folder into which the archives are
    // downloaded. Cleaning up by extension or removing the whole folder would take it along.
    const std::wstring keepsake = test::writeFile(target() + L"\\A keepsake.zip", "mine");

    // A dependency brings only its fields, and media() is one of them, so the folder applies to
    // the library and not to the main product.
    EXPECT_EQ(install(online(product).dependency(online(library).media(target()))), "completed");
    newSession();

    EXPECT_EQ(filesOf(library), (FileTree{{L"first.txt", "first"}, {L"second.txt", "second"}}));
    EXPECT_TRUE(test::exists(keepsake));
}

TEST_F(DownloadTask, DamagedSegmentsEarnOneMoreAttemptAsASingleStream)
{
    server.tamper({.method = "GET", .path = kArchive}, [](const test::Request& request, test::Answer& answer) {
        // Only answers to range requests are damaged, and not the probe of two bytes. The second
        // attempt is a single stream without a range and arrives intact.
        if (request.range && answer.body.size() > 2)
            answer.body[2] ^= 1;
    });

    const ProgressRecord end = run(WorkflowType::Install, online(product).overlappedExtraction());

    EXPECT_EQ(end.outcome(), "completed");
    EXPECT_TRUE(isInstalled());
    EXPECT_TRUE(log.has(L"failed with segment validation error, retrying with single stream"));
    // The total is the size of one archive: the bytes of the damaged attempt are not counted on
    // top.
    EXPECT_EQ(end.figures.downloadedBytes, test::readFile(temp / L"site\\DEMO\\1.0\\win64\\Core.zip").size());
    EXPECT_THAT(workFiles(), IsEmpty());
}

TEST_F(DownloadTask, AFailureThatOutlastsTheSecondAttemptEndsTheRun)
{
    // The rules hold for the second attempt as well, so trying again does not help. Bytes that do
    // not match end with 117, a file that is not found with 125, and validation data that is a web
    // page with 126.
    const struct {
        std::function<void()> spoil;
        const char* outcome;
    } cases[] = {
        {[&] { server.corrupt({.method = "GET", .path = kArchive, .offset = 100}); }, "failed 117"},
        {[&] { server.fail({.path = kArchive}, 404); }, "failed 125"},
        {[&] { server.serve("/DEMO/1.0/win64/Core.xml", "<html>Sign in</html>"); }, "failed 126"},
    };

    for (const auto& failure : cases) {
        // Without this the rule of the case before would still apply and could hide the outcome of
        // this one.
        server.clearRules();
        failure.spoil();
        const ProgressRecord end = run(WorkflowType::Install, online(product).overlappedExtraction());

        EXPECT_EQ(end.outcome(), failure.outcome);
        EXPECT_THAT(end.message, AllOf(HasSubstr(L"<Error_Subcode_Details>{"), HasSubstr(L",P:-")));
        EXPECT_THAT(workFiles(), IsEmpty());
    }
    EXPECT_TRUE(log.has(L"failed with error 126, retrying the download."));
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(DownloadTask, ALostConnectionIsRetriedWithoutTheUser)
{
    server.cut({.method = "GET", .path = kArchive, .offset = 100}, 10);

    EXPECT_EQ(install(online(product)), "failed 119");

    // No waiting record means that the user was not asked. The log shows three forced retries and
    // no fourth, and then the change to a single stream.
    EXPECT_THAT(progress.records(FELKO_PROGRESS_WAITING), IsEmpty());
    EXPECT_TRUE(log.has(L"Attempting a force retry for the '3' time"));
    EXPECT_FALSE(log.has(L"Attempting a force retry for the '4' time"));
    EXPECT_TRUE(log.has(L"failed with error 119, retrying once more with single stream"));
}

TEST_F(DownloadTask, AServerThatStopsAnsweringEndsTheRunWithinTenMinutes)
{
    const Driver driver = online(product);

    // Every request for the file, and for what is left of it, but not the probe of its last two bytes.
    const std::uint64_t size = test::readFile(temp / L"site\\DEMO\\1.0\\win64\\Core.zip").size();
    // The rule applies to requests that cover the given byte. In a file of 1000 bytes the probe
    // asks for bytes 998 and 999, so byte 997 is the last one that tells the transfer from the
    // probe.
    const test::When archive{.method = "GET", .path = kArchive, .offset = size - 3};
    // Its size and its last two bytes too, and only the GETs from the probe on.
    const test::When everything{.path = kArchive};
    const test::When allButTheSize{.method = "GET", .path = kArchive, .offset = size - 1};
    // A byte a second is no sign of life: such a connection is as hung as one that says nothing. The trickle keeps the
    // time, so the test need not; it is paced so that the client reads each byte at the second that it stands for.
    const auto aByteASecond = [&](const test::When& when) {
        // The clock moves with each byte sent, by one second for about two milliseconds of real
        // time.
        server.trickle(when, [&] {
            Sleep(2);
            clock.advance(1s);
        });
    };
    // The stillness is how far the loop below moves the clock whenever nothing new has happened.
    // It is zero for the trickle, which moves the clock itself. The limits on requests keep a
    // client that retries without pause from passing. By the waits described here the silences add
    // up to 9 * 56 = 504 seconds, 4 * 60 + 4 * 56 = 464, or 60 + 8 * 56 = 508, all below the 600
    // of ten minutes.
    const struct {
        test::When spoilt;
        std::function<void(const test::When&)> spoil;
        const char* outcome;
        std::size_t mostRequests;
        std::chrono::seconds stillness = 56s;
    } cases[] = {
        {archive, [&](const test::When& when) { server.hold(when); }, "failed 119", 2 * 9},
        {archive, [&](const test::When& when) { server.hold(when, 1000); }, "failed 119", 2 * 9},
        {archive, aByteASecond, "failed 119", 2 * 9, 0s},
        // A request before the transfer that hears nothing waits out its minute once, and is not sent again at once:
        // four tries of the size and then four silences of a single stream, or one probe and eight such silences.
        {everything, [&](const test::When& when) { server.hold(when); }, "failed 119", 4 + 2 * 4 + 1},
        {allButTheSize, [&](const test::When& when) { server.hold(when); }, "failed 119", 1 + 2 * 8 + 1},
        // Resets cost no time, however many there are.
        {archive, [&](const test::When& when) { server.drop(when); }, "failed 113", 1000},
        {everything, [&](const test::When& when) { server.drop(when); }, "failed 113", 1000},
        {everything, [&](const test::When& when) { server.reset(when); }, "failed 119", 1000},
    };
    // Waiting for the user ends the loop too. Otherwise a run that asks instead of failing would
    // keep it going until its time is up.
    const auto isOver = [&] {
        return !progress.records(FELKO_PROGRESS_FAILED).empty() || !progress.records(FELKO_PROGRESS_WAITING).empty();
    };

    for (const auto& [spoilt, spoil, outcome, mostRequests, stillness] : cases) {
        SCOPED_TRACE(testing::Message() << outcome << " from " << spoilt.method << " " << spoilt.offset.value_or(0));
        server.clearRules();
        // Requests and progress are counted from zero for each case. A failure left over from the
        // case before would make isOver() true at once.
        server.forgetRequests();
        progress.clear();
        spoil(spoilt);
        // Started without waiting for the end, since the clock has to be moved while the run is
        // under way.
        start(WorkflowType::Install, driver);

        // Whatever has been asked waits as long as a hung connection may. Each try of the transfer hears of a silence
        // after 56 seconds; only the first replaces its connection once, as a single stream never does. That makes
        // nine silences, 504 seconds, each with its request; a request that a pause is about to end is one more.
        // A request before the transfer hears nothing for 60 seconds.
        for (std::size_t asked = 0; !isOver();) {
            // Looks for a new request before it moves the clock. While none arrives, each look
            // adds another stillness; once one has arrived, the count is taken again and checked
            // against the limit.
            ASSERT_TRUE(test::eventually([&] {
                if (isOver() || server.requests(spoilt).size() > asked)
                    return true;
                clock.advance(stillness);
                return false;
            }));
            asked = server.requests(spoilt).size();
            ASSERT_LE(asked, mostRequests);
        }
        EXPECT_EQ(finish().outcome(), outcome);
    }
    EXPECT_TRUE(log.has(L"failed with error 119, retrying once more with single stream"));
}

TEST_F(DownloadTask, AProxyLoginIsAskedOfTheUserAndComesWithTheResume)
{
    const test::InternetSettings proxy({.proxy = server.address()});
    const auto hold = server.hold({.path = "/DEMO/1.0/win64/Application.json"});
    // The catalogue sends the client to a host under .example, a name reserved for examples that
    // leads to no real server. The archive can therefore only come through the proxy.
    product.writeSite(temp / L"site", L"http://packages.example");
    start(WorkflowType::Install, Driver(product).site(server.url()));
    // The login is demanded only once the request for Application.json has arrived. The run thus
    // gets past its start, and it is the package that reports the missing login.
    ASSERT_TRUE(hold->awaitArrival());
    server.requireProxyLogin("ann", "open sesame");
    hold->release();

    const ProgressRecord waiting = progress.waitFor(FELKO_PROGRESS_WAITING);
    EXPECT_EQ(waiting.outcome(), "waiting 124");
    EXPECT_EQ(waiting.packages.at(L"Core").code, Status::ProxyAuthenticationRequired);
    // The resume carries only the login; the site is not named again.
    resume(Driver(product).setting(L"ProxyUserName", L"ann").setting(L"ProxyPassword", L"open sesame"));

    EXPECT_EQ(finish().outcome(), "completed");
    EXPECT_TRUE(isInstalled());
}

TEST_F(DownloadTask, AFailedOverlappedExtractionFallsBackToTheExtractTask)
{
    // The sizes and digests are worked out from these bytes, so the download passes its checks and
    // only the unpacking fails. The extract task then meets the same bytes and fails as well,
    // which gives 127.
    product.package(L"Core").archive("not a zip");

    EXPECT_EQ(install(online(product).overlappedExtraction()), "failed 127");
    EXPECT_THAT(progress.events(),
                ElementsAre(L"<eventAttributes><vyd.jv.qmo_fallback>start</vyd.jv.qmo_fallback></eventAttributes>"));
    newSession();
    EXPECT_THAT(workFiles(), IsEmpty());
}

TEST_F(DownloadTask, FeatureDataTunesTheFastDownloadExceptInAnAutomaticUpdate)
{
    Driver request = downloadOnly()
                         .feature(L"useThornwhaleDownload", L"<metadata><platforms><win>ALL</win></platforms>"
                                                            L"<readDataSize>4096</readDataSize></metadata>")
                         .feature(L"thornwhaleDownloadThreadCount", L"3");

    // The automatic update has to run first: the log is searched as a whole, and the second run
    // does enable the fast download. The setting goes onto a copy, so the request itself stays as
    // it was.
    ASSERT_EQ(run(WorkflowType::Download, Driver(request).setting(L"IsViaAutoUpdate", L"true")).outcome(), "completed");
    EXPECT_FALSE(log.has(L"Enabling Thornwhale"));

    ASSERT_EQ(run(WorkflowType::Download, request).outcome(), "completed");
    EXPECT_TRUE(log.has(L"Changing thread count to 3 for DEMO"));
    EXPECT_TRUE(log.has(L"Thornwhale: Setting ReadDataSize to: 4096"));
}

} // namespace
