/*
 * Runs whole download workflows against a loopback server and checks status, errors, files on disk
 * and the requests that arrived. The fixture publishes an archive, its validation data and a
 * manifest, and keeps one `request` that the tests adjust before `start` hands it to a new
 * instance. `outcome` then waits until the status is no longer Running, and `run` joins the two.
 * Server rules damage, hold or refuse chosen requests, so that a test can act at a known moment.
 * Rules and request changes outlive `startAfresh`, which renews only the folder, the instance and
 * the request list.
 */
#include "download/package/PDMInstance.h"

#include "core/DocumentLimits.h"
#include "core/text/Strings.h"
#include "download/zip/BadArchives.h"
#include "platform/system/OSUtils.h"
#include "support/Gzip.h"
#include "support/InternetSettings.h"
#include "support/LoopbackServer.h"
#include "support/TestClock.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

using namespace test;
using namespace zerva::PackageDownloadManager;
using testing::IsEmpty;
using testing::Key;
using testing::UnorderedElementsAre;

namespace {

constexpr std::uint32_t kSegment = 64 * 1024;

class Download : public testing::Test {
protected:
    // The contents are 3 segments, 6 segments and 5 bytes, so with the ZIP headers the archive
    // runs a little into a tenth segment. An offset in segment 1 therefore lies in `bin/a`, and
    // one in segment 5 lies in `b`.
    Download() { publish(archiveOf({{L"bin/"}, {L"bin/a", first}, {L"b", second}, {L"c", "third"}})); }

    /// Serves the archive with the right digests, and makes `request` ask for it.
    void publish(const std::string& bytes, Digest digest = Digest::Sha256)
    {
        // `archive` must be set first, because `asset` writes its size into the manifest. A
        // manifest that was served or saved earlier keeps the old size.
        archive = bytes;
        server.serve("/pkg.zip", archive);
        server.serve("/pkg.xml", validationDataOf(archive, {digest, kSegment}));
        request.initiatorData = manifestOf(asset(L"/pkg.zip"));
    }

    std::wstring asset(std::wstring_view path, std::wstring_view more = {}) const
    {
        return concat(L"<asset><asset_type>ZIP</asset_type><sequence_no>1</sequence_no><asset_size>",
                      std::to_wstring(archive.size()), L"</asset_size><validation_data>", server.url("/pkg.xml"),
                      L"</validation_data><asset_rel_path>", path, L"</asset_rel_path>", more, L"</asset>");
    }

    static std::wstring manifestOf(std::wstring_view assets)
    {
        return concat(L"<manifest><version>1.0</version><asset_list>", assets, L"</asset_list></manifest>");
    }

    void overlap(bool overlapped = true)
    {
        request.workflowType = overlapped ? PDMWorkflowType::OverlappedPackage : PDMWorkflowType::Package;
        request.preferences.overlappedExtraction = overlapped;
    }

    void askForFile(std::string_view path)
    {
        request.workflowType = PDMWorkflowType::SingleFile;
        request.initiatorURL = server.url(path);
        request.validateAssetSignature = false;
        request.preferences.singleStream = true;
    }

    // Makes a new instance each time, so nothing is carried over in memory from an earlier run.
    // Tests that restart the same instance call `startWorkflow` on it directly.
    void start()
    {
        download = create();
        ASSERT_EQ(download->init(request), PDMResult::Success);
        ASSERT_EQ(download->startWorkflow(), PDMResult::Success);
    }

    // The wait also ends when the patience runs out or `interruptWait` is called, so the block
    // that comes back can still say Running.
    PDMStatusBlock outcome() { return download->waitForChange(PDMStatus::Running, kPatience); }

    PDMStatusBlock run()
    {
        start();
        return outcome();
    }

    void startAfresh()
    {
        // The instance goes first, so that it is gone before the files it worked on are removed.
        // Forgetting the requests lets the counts of the next round start at zero.
        download.reset();
        removeTree(folder.path());
        makeFolder(downloads);
        server.forgetRequests();
    }

    bool holdsArchive(std::wstring_view name = L"pkg.zip") const
    {
        return Content(archive).equalsFile(concat(downloads, L"\\", name));
    }

    bool isUnpackedIn(const std::wstring& destination) const
    {
        // The whole tree is compared, so a file too many fails as surely as a missing one. The
        // tree holds files only: the folder `bin` has no entry of its own.
        return readTree(destination) == FileTree{{L"bin\\a", first}, {L"b", second}, {L"c", "third"}};
    }

    const std::string first = randomBytes(3 * kSegment, 1);
    const std::string second = randomBytes(6 * kSegment, 2);
    std::string archive;

    TestClock clock;
    TempFolder folder;
    const std::wstring downloads = makeFolder(folder / L"downloads");
    const std::wstring out = folder / L"a\\b\\out";
    LoopbackServer server;
    PDMInputStruct request{.workflowType = PDMWorkflowType::Package,
                           .baseURL = server.url(),
                           .operationLocation = downloads,
                           .extractionFolder = out,
                           .preferences = {.newAdaptiveAlgorithm = true, .useThornwhaleDownload = true}};
    std::unique_ptr<PDMInstance> download;
};

using PackageDownload = Download;
using OverlappedDownload = Download;
using DownloadControl = Download;

TEST_F(PackageDownload, ADamagedSegmentIsFetchedAgainWithEitherDigest)
{
    request.sendUserAgent = true;
    for (const Digest digest : {Digest::Md5, Digest::Sha256}) {
        startAfresh();
        publish(archive, digest);
        // The offset 2 * 65,536 + 5 = 131,077 picks the request that covers segment 2. With
        // `times` at 1 only the first answer is damaged, so two matching requests mean one failed
        // check and one repeat.
        const When damaged{.method = "GET", .path = "/pkg.zip", .offset = 2 * kSegment + 5, .times = 1};
        server.corrupt(damaged);

        const PDMStatusBlock result = run();
        EXPECT_EQ(result.status, PDMStatus::Complete);
        EXPECT_EQ(result.percent, 100);
        EXPECT_EQ(result.assetSize, archive.size());
        EXPECT_TRUE(holdsArchive());
        EXPECT_EQ(server.requests(damaged).size(), 2U);
        EXPECT_THAT(server.requests({.path = "/pkg.xml"}).at(0).header("User-Agent").value_or(""),
                    testing::HasSubstr("/Win-"));
    }
}

TEST_F(PackageDownload, ASegmentThatStaysDamagedEndsIt)
{
    // Without `times` the rule applies to the repeats as well, so the segment cannot recover and
    // the download has to give up.
    server.corrupt({.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5});
    const PDMStatusBlock result = run();
    EXPECT_EQ(result.error.errorType, PDMErrorType::SegmentValidation);
    EXPECT_EQ(result.error.message, L"P:-60,PS:417,G:-60");
    EXPECT_EQ(result.error.detail, server.url("/pkg.zip"));
    EXPECT_FALSE(exists(downloads + L"\\pkg.zip"));
}

TEST_F(PackageDownload, AnArchiveThatIsWholeSegmentsTooShortIsNotComplete)
{
    // The first 4 segments are whole and have the right digests, while the manifest and the
    // validation data still describe the full archive. No segment that arrives is wrong, so the
    // fault lies only in those that do not.
    server.serve("/pkg.zip", archive.substr(0, 4 * kSegment));
    for (const auto& [overlapped, singleStream] : {std::pair(false, false), {false, true}, {true, false}}) {
        startAfresh();
        overlap(overlapped);
        request.preferences.singleStream = singleStream;
        const PDMStatusBlock result = run();
        EXPECT_EQ(result.status, PDMStatus::Failed);
        EXPECT_EQ(result.error.errorType, PDMErrorType::SegmentValidation);
        EXPECT_THAT(readTree(downloads), UnorderedElementsAre(Key(L"validation.xml")));
    }
}

TEST_F(PackageDownload, ValidationDataBeyondTheBoundIsUnusable)
{
    // White space after the root leaves the validation data sound, so only the bound can refuse it.
    const std::string padded =
        validationDataOf(archive, {Digest::Sha256, kSegment}) + std::string(kLargestDocument, ' ');
    // Compression keeps the transfer small, since a run of spaces shrinks to little. The text
    // passes the bound only once it is unpacked, so a check of the transferred size alone would
    // miss it.
    server.serve("/pkg.xml", gzipOf(padded), {.headers = {{"Content-Encoding", "gzip"}}});
    const PDMStatusBlock result = run();
    EXPECT_EQ(result.status, PDMStatus::Failed);
    EXPECT_EQ(result.error.errorType, PDMErrorType::BadManifest);
    EXPECT_THAT(server.requests({.path = "/pkg.zip"}), IsEmpty());
}

TEST_F(PackageDownload, AValidArchiveInTheFolderIsNotFetchedAgain)
{
    for (const bool overlapped : {false, true}) {
        startAfresh();
        overlap(overlapped);
        writeFile(downloads + L"\\pkg.zip", archive);
        writeFile(downloads + L"\\pkg.zip.kivdownload", "left by an earlier attempt");

        const PDMStatusBlock result = run();
        // With nothing to download there are no segments to unpack from, so the overlapped
        // workflow ends without extraction.
        EXPECT_EQ(result.status, overlapped ? PDMStatus::CompleteNotExtracted : PDMStatus::Complete);
        EXPECT_EQ(result.percent, 100);
        EXPECT_THAT(server.requests({.path = "/pkg.zip"}), IsEmpty());
        EXPECT_TRUE(holdsArchive());
        // The plain workflow leaves the old partial file where it is, and the overlapped one
        // removes it.
        EXPECT_EQ(exists(downloads + L"\\pkg.zip.kivdownload"), !overlapped);
    }
}

TEST_F(PackageDownload, AnInvalidArchiveInTheFolderIsReplaced)
{
    // The stale file has the right size, so only its digests can give it away. The read-only
    // attribute matters because Windows refuses to delete or overwrite such a file until it is
    // cleared.
    const std::wstring stale = writeFile(downloads + L"\\pkg.zip", std::string(archive.size(), 'x'));
    SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(run().status, PDMStatus::Complete);
    EXPECT_TRUE(holdsArchive());
}

TEST_F(PackageDownload, AnUnusableManifestFailsBeforeTheArchiveIsAskedFor)
{
    // The sound manifest is copied because the loop overwrites `request.initiatorData` and
    // `startAfresh` does not restore it.
    const std::wstring good = request.initiatorData;
    const std::wstring size = std::to_wstring(archive.size());
    // The first five are broken XML, an empty list, a missing version, an unsupported type and a
    // size that disagrees with the validation data: 590,000 would become 1,590,000. The others are
    // paths that yield no usable file name: none at all, a folder, a way out of the target folder,
    // or a named stream of a file.
    for (const std::wstring& manifest :
         {std::wstring(L"<manifest>"), manifestOf(L""), replaceAll(good, L"version", L"other"),
          replaceAll(good, L"ZIP", L"TAR"), replaceAll(good, L">" + size, L">1" + size), manifestOf(asset(L"/")),
          manifestOf(asset(L"/.")), manifestOf(asset(L"/..")), manifestOf(asset(L"/..\\precious")),
          manifestOf(asset(L"/pkg.zip:stream"))}) {
        SCOPED_TRACE(toUTF8String(manifest));
        startAfresh();
        // It lies beside `downloads`, exactly where the path with `..\precious` would lead, and it
        // is written after `startAfresh` because that empties the folder.
        const std::wstring precious = writeFile(folder / L"precious", "kept");
        request.initiatorData = manifest;

        const PDMStatusBlock result = run();
        EXPECT_EQ(result.status, PDMStatus::Failed);
        EXPECT_EQ(result.error.message, L"P:-3");
        // The validation data may be asked for, as the wrong size shows only against it, but no
        // other request is allowed.
        EXPECT_EQ(server.requests().size(), server.requests({.path = "/pkg.xml"}).size());
        EXPECT_TRUE(exists(precious));
    }
}

TEST_F(PackageDownload, AManifestByUrlUnpacksItsLastAssetAndLeavesNoTemporaryFiles)
{
    const std::wstring extract =
        L"<actions><action><name>extract</name><sequence_no>1</sequence_no></action></actions>";
    // Nothing is served at the path of the first asset, so the run can succeed only by taking the
    // last one.
    server.serve("/manifest", toUTF8String(manifestOf(asset(L"/other.zip") + asset(L"/pkg.zip", extract))));
    // The whole request is replaced, which also resets the preferences. No extraction folder is
    // given here: the files are expected in `operationLocation`, and the archive itself goes to
    // the temporary folder.
    request = {.workflowType = PDMWorkflowType::ManifestByUrl,
               .initiatorURL = server.url("/manifest"),
               .operationLocation = out};
    const auto temporaryArchives = [] {
        return std::ranges::count_if(readTree(OSUtils::GetTempFolderPath().value()),
                                     [](const auto& file) { return file.first.ends_with(L"pkg.zip"); });
    };

    const PDMStatusBlock result = run();
    EXPECT_EQ(result.status, PDMStatus::Complete);
    EXPECT_EQ(result.percent, 100);
    EXPECT_TRUE(isUnpackedIn(out));
    EXPECT_EQ(temporaryArchives(), 1);
    // The temporary archive outlives the end of the workflow and goes only when the instance is
    // closed.
    download->close();
    EXPECT_EQ(temporaryArchives(), 0);

    // The random bytes have the old archive's size and get matching digests, so the manifest
    // already served still fits them. The download therefore succeeds and only the unpacking can
    // fail.
    publish(randomBytes(archive.size()));
    EXPECT_EQ(run().error.message, L"P:-230");
}

TEST_F(PackageDownload, ASingleFileComesInOneRequestAndNeverReplacesAnother)
{
    askForFile("/pkg.zip");
    // This folder does not exist yet, so the download has to make it.
    request.operationLocation = downloads + L"\\new";
    request.targetFileName = L"named.bin";
    EXPECT_EQ(run().status, PDMStatus::Complete);
    EXPECT_TRUE(holdsArchive(L"new\\named.bin"));
    EXPECT_EQ(server.requests().size(), 1U);

    // A second instance meets the finished file under the same name and has to fail rather than
    // overwrite it. The middle part of the message is left open; only its two ends are checked.
    const PDMStatusBlock again = run();
    EXPECT_EQ(again.error.errorType, PDMErrorType::WriteFailed);
    EXPECT_THAT(again.error.message, testing::AllOf(testing::StartsWith(L"P:-190,PS:"), testing::EndsWith(L",G:-100")));
}

TEST_F(PackageDownload, AFileThatMustBeSignedAndIsNotFails)
{
    askForFile("/pkg.zip");
    request.validateAssetSignature = true;
    const PDMStatusBlock result = run();
    EXPECT_EQ(result.status, PDMStatus::Failed);
    EXPECT_EQ(result.error.message, L"P:-220");

    // A request of another type starts at its own first state.
    overlap(false);
    download->init(request);
    download->startWorkflow();
    EXPECT_EQ(outcome().status, PDMStatus::Complete);
}

TEST_F(OverlappedDownload, EntriesAppearWhileAnEarlySegmentIsHeldBack)
{
    overlap();
    // Segment 1 lies within `bin/a`, so that entry cannot be finished, while `b` and `c` need only
    // segments that arrive. The counter then stops at 393,216 + 5 = 393,221 bytes, a value the
    // test can wait for without a race.
    const auto hold = server.hold({.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5});
    start();
    ASSERT_TRUE(hold->awaitArrival());
    ASSERT_TRUE(eventually([&] { return download->statusBlock().extractedBytes == second.size() + 5; }));
    EXPECT_TRUE(exists(out + L"\\b"));
    EXPECT_FALSE(exists(out + L"\\bin\\a"));

    hold->release();
    const PDMStatusBlock result = outcome();
    EXPECT_EQ(result.status, PDMStatus::CompleteAndExtracted);
    EXPECT_EQ(result.extractedBytes, first.size() + second.size() + 5);
    EXPECT_TRUE(isUnpackedIn(out));
    // The overlapped workflow keeps the archive under its partial name even after success.
    EXPECT_TRUE(holdsArchive(L"pkg.zip.kivdownload"));
    EXPECT_EQ(download->extractedEntries(),
              (ArchiveEntryNames{{L"bin\\", true}, {L"bin\\a", false}, {L"b", false}, {L"c", false}}));
}

TEST_F(OverlappedDownload, Lzma2EntriesUnpackFromEveryKindOfServer)
{
    overlap();
    request.compressionMode = CompressionMode::Lzma2;
    publish(archiveOf({{L"bin/a", first}, {L"b", second}, {L"c", "third"}}, Compression::Lzma2));
    const ServeOptions gzip{.headers = {{"Content-Encoding", "gzip"}}};
    const struct {
        ServeOptions options;
        bool gzipped = false;
    } servers[] = {{}, {{.ranges = false}}, {{.ranges = false, .announceLength = false}}, {gzip, true}};
    for (const auto& [options, gzipped] : servers) {
        startAfresh();
        request.preferences.singleStream = gzipped;
        server.serve("/pkg.zip", gzipped ? gzipOf(archive) : archive, options);
        EXPECT_EQ(run().status, PDMStatus::CompleteAndExtracted);
        EXPECT_TRUE(isUnpackedIn(out));
    }
}

TEST_F(OverlappedDownload, BadArchivesWithRightDigestsEndUnextractedAndWriteNothingOutside)
{
    overlap();
    for (const BadArchive& bad : badArchives()) {
        SCOPED_TRACE(bad.fault);
        startAfresh();
        // The digests are made from the bad bytes, so the download passes validation and the fault
        // can only show during unpacking.
        publish(bad.bytes);
        request.compressionMode = bad.mode;
        EXPECT_EQ(run().status, PDMStatus::CompleteNotExtracted);
        EXPECT_TRUE(holdsArchive(L"pkg.zip.kivdownload"));

        // Once both permitted folders are gone, a file still in the tree was written outside them.
        // The tree does not list folders, so the escape targets are also looked up by name.
        removeTree(out);
        removeTree(downloads);
        EXPECT_THAT(readTree(folder.path()), IsEmpty());
        EXPECT_FALSE(exists(folder / L"a\\b\\escaped") || exists(L"C:\\escaped.txt"));
    }
}

TEST_F(OverlappedDownload, ANewDownloadUnpacksTheSegmentsOfAnInterruptedOneToo)
{
    overlap();
    // The hold counts for one request only, so the second download can fetch segment 1 freely.
    const auto hold = server.hold({.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5, .times = 1});
    start();
    ASSERT_TRUE(hold->awaitArrival());
    ASSERT_TRUE(eventually([&] { return download->statusBlock().extractedBytes == second.size() + 5; }));
    download->close();
    // Only the partial archive stays behind. The unpacked files go, so that finding them later
    // proves the second run unpacked the old segments as well.
    removeTree(out);
    removeTree(downloads + L"\\validation.xml");
    server.forgetRequests();

    EXPECT_EQ(run().status, PDMStatus::CompleteAndExtracted);
    EXPECT_TRUE(isUnpackedIn(out));
    // Segment 5 lies inside `b`, which had been unpacked before the close, so it was complete in
    // the partial file and must not be asked for again.
    EXPECT_THAT(server.requests({.path = "/pkg.zip", .offset = 5 * kSegment}), IsEmpty());
}

TEST_F(DownloadControl, OperationsRefuseTheWrongRequestOrTheWrongMoment)
{
    download = create();
    for (const auto operation :
         {&PDMInstance::startWorkflow, &PDMInstance::pause, &PDMInstance::resume, &PDMInstance::cancel})
        EXPECT_EQ(std::invoke(operation, download), PDMResult::NotInitialised);

    EXPECT_EQ(download->init({.operationLocation = downloads}), PDMResult::BadRequest);
    EXPECT_EQ(download->init({.initiatorURL = server.url("/a")}), PDMResult::BadRequest);
    EXPECT_EQ(download->init({.workflowType = PDMWorkflowType::Package, .operationLocation = downloads}),
              PDMResult::BadRequest);

    // This request and the next one have the fields that `init` checks, so it is `startWorkflow`
    // that refuses them: one for its file name, the other for its root element.
    download->init({.initiatorURL = server.url("/..\\a"), .operationLocation = downloads});
    EXPECT_EQ(download->startWorkflow(), PDMResult::Failed);
    download->init({.workflowType = PDMWorkflowType::Package, .initiatorData = L"<a/>", .operationLocation = out});
    EXPECT_EQ(download->startWorkflow(), PDMResult::Failed);

    // Holding the validation data keeps the workflow running while the calls below are refused.
    const auto hold = server.hold({.path = "/pkg.xml"});
    start();
    EXPECT_EQ(download->startWorkflow(), PDMResult::AlreadyRunning);
    EXPECT_EQ(download->resume(), PDMResult::Failed);
    download->interruptWait();
    EXPECT_EQ(outcome().status, PDMStatus::Running);
}

TEST_F(DownloadControl, APausedDownloadGoesOnWhereItWas)
{
    const auto hold = server.hold({.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5, .times = 1});
    start();
    ASSERT_TRUE(hold->awaitArrival());
    // The first 5 percent are passed before the transfer, which fills the other 95. For 590,000
    // bytes, 524,464 * 100 / 590,000 gives 88, then 88 * 95 / 100 gives 83, and the sum is 88.
    // Each division rounds down, so the order of the steps matters.
    const int allButOneSegment = 5 + (archive.size() - kSegment) * 100 / archive.size() * 95 / 100;
    ASSERT_TRUE(eventually([&] { return download->statusBlock().percent == allButOneSegment; }));
    EXPECT_EQ(download->pause(), PDMResult::Success);
    EXPECT_EQ(download->pause(), PDMResult::Failed);
    EXPECT_EQ(download->statusBlock().status, PDMStatus::Paused);

    EXPECT_EQ(download->resume(), PDMResult::Success);
    EXPECT_EQ(outcome().status, PDMStatus::Complete);
    EXPECT_TRUE(holdsArchive());
    // One request over both halves shows that the resumed download kept the segments it had.
    EXPECT_EQ(server.requests({.path = "/pkg.zip", .offset = 5 * kSegment}).size(), 1U);
}

TEST_F(DownloadControl, PausingAndResumingAtAnyMomentNeverLosesTheEnd)
{
    overlap();
    for (int round = 0; round < 10; ++round) {
        startAfresh();
        start();
        // A `pause` that fails means the workflow has already ended, which leaves the loop early.
        // The wait after a resume grows from 0 to 9 ms over the rounds, so the pauses fall at
        // different stages.
        for (int pauses = 0; pauses < 10 && download->pause() == PDMResult::Success; ++pauses) {
            download->resume();
            download->waitForChange(PDMStatus::Running, round * 1ms);
        }
        ASSERT_EQ(outcome().status, PDMStatus::CompleteAndExtracted);
        EXPECT_TRUE(isUnpackedIn(out));
    }
}

TEST_F(DownloadControl, TheEngineLogEndsWhenTheLastDownloadIsGone)
{
    const std::wstring log = OSUtils::GetTempFolderPath().value() + L"Quarrendel\\Krq\\ZervaDownload\\VUD.log";
    const auto count = [&](std::wstring_view text) {
        const std::string bytes = readFile(log);
        // The log is read as 16-bit characters, hence half the byte count. Splitting at a text
        // gives one piece more than it has occurrences: two matches make three pieces.
        return splitString({reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2}, text).size() - 1;
    };
    removeTree(log);
    server.serve("/other.zip", archive);
    // The hold keeps the first download alive in mid-transfer while two other instances come and
    // go.
    const auto hold = server.hold({.method = "GET", .path = "/pkg.zip"});
    start();
    ASSERT_TRUE(hold->awaitArrival());
    {
        // One instance is only initialized and the other runs to its end. Both are destroyed at
        // the closing brace, and neither may end the log.
        const auto idle = create();
        idle->init(request);
        const auto other = create();
        PDMInputStruct otherRequest = request;
        otherRequest.operationLocation = makeFolder(folder / L"other");
        otherRequest.initiatorData = manifestOf(asset(L"/other.zip"));
        other->init(otherRequest);
        other->startWorkflow();
        EXPECT_EQ(other->waitForChange(PDMStatus::Running, kPatience).status, PDMStatus::Complete);
    }
    EXPECT_EQ(count(L"****End****"), 0U);

    hold->release();
    EXPECT_EQ(outcome().status, PDMStatus::Complete);
    download.reset();
    EXPECT_EQ(count(L"start of Download"), 1U);
    EXPECT_EQ(count(L"****End****"), 1U);
}

TEST_F(DownloadControl, ARetryableErrorWaitsForAResume)
{
    // The refusal hits three stages in turn: the validation data, the size query and a segment in
    // mid-transfer.
    for (const When& refused : {When{.path = "/pkg.xml"}, When{.method = "HEAD", .path = "/pkg.zip"},
                                When{.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5}}) {
        SCOPED_TRACE(refused.method + refused.path);
        startAfresh();
        server.fail(refused, 407, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}});
        const PDMStatusBlock paused = run();
        ASSERT_EQ(paused.status, PDMStatus::PausedByError);
        EXPECT_EQ(paused.error.errorType, PDMErrorType::ProxyAuthentication);
        EXPECT_TRUE(paused.error.retryable);

        // The rule has no limit on its uses, so it must go before the resume or the same refusal
        // would come back.
        server.clearRules();
        EXPECT_EQ(download->resume(), PDMResult::Success);
        const PDMStatusBlock result = outcome();
        EXPECT_EQ(result.status, PDMStatus::Complete);
        EXPECT_EQ(result.error.errorType, PDMErrorType::None);
        EXPECT_TRUE(holdsArchive());
    }
}

TEST_F(DownloadControl, NewProxyCredentialsCountFromTheNextResume)
{
    const InternetSettings settings({.proxy = server.address()});
    server.requireProxyLogin("ada", "right");
    // The made-up host name exists only behind the proxy, so the download can work only by going
    // through it. The addresses in the manifest are rewritten too, because the validation data is
    // fetched from there.
    request.baseURL = L"http://packages.example";
    request.initiatorData = replaceAll(request.initiatorData, server.url(), request.baseURL);
    request.preferences.proxyUser = L"ada";
    request.preferences.proxyPassword = L"wrong";
    ASSERT_EQ(run().error.errorType, PDMErrorType::ProxyAuthentication);

    download->setProxyCredentials(L"ada", L"right");
    download->resume();
    EXPECT_EQ(outcome().status, PDMStatus::Complete);
    EXPECT_TRUE(holdsArchive());
}

TEST_F(DownloadControl, AFailedDownloadStartsAgainAtTheStateThatFailed)
{
    server.fail({.path = "/pkg.zip"}, 404);
    const PDMStatusBlock failed = run();
    EXPECT_EQ(failed.status, PDMStatus::Failed);
    EXPECT_EQ(failed.error.message, L"P:-4,PS:404,G:-4");
    EXPECT_EQ(failed.extendedCode, 404U);

    server.clearRules();
    // The first restart goes on from the failure and the second from a finished download. Neither
    // fetches the validation data again, which the single request below confirms.
    for (int restart = 0; restart < 2; ++restart) {
        ASSERT_EQ(download->startWorkflow(), PDMResult::Success);
        EXPECT_EQ(outcome().status, PDMStatus::Complete);
    }
    EXPECT_TRUE(holdsArchive());
    EXPECT_EQ(server.requests({.path = "/pkg.xml"}).size(), 1U);
}

TEST_F(DownloadControl, ACancelDoesNotWaitForASilentServer)
{
    overlap();
    for (const When& silent : {When{.path = "/pkg.xml"}, When{.method = "HEAD", .path = "/pkg.zip"},
                               When{.method = "GET", .path = "/pkg.zip", .offset = kSegment + 5}}) {
        SCOPED_TRACE(silent.method + silent.path);
        startAfresh();
        const auto hold = server.hold(silent);
        start();
        ASSERT_TRUE(hold->awaitArrival());

        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(download->cancel(), PDMResult::Success);
        // The server would stay silent for as long as the hold lasts, so a cancel that waited for
        // the answer would exceed this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
        EXPECT_EQ(download->statusBlock().status, PDMStatus::Idle);
        EXPECT_EQ(download->statusBlock().error.errorType, PDMErrorType::None);

        // An extraction that the cancel has stopped stays so, and must not be waited for.
        server.clearRules();
        ASSERT_EQ(download->startWorkflow(), PDMResult::Success);
        // A cancel during the validation data comes before there is an extraction to stop, so the
        // restart still unpacks. At the two later stages the stop has already taken effect.
        EXPECT_EQ(outcome().status,
                  silent.path == "/pkg.xml" ? PDMStatus::CompleteAndExtracted : PDMStatus::CompleteNotExtracted);
    }
}

} // namespace
