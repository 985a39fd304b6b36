/*
 * Checks the byte count and the percentage that one downloader reports over two downloads in a
 * row, fetched from a loopback server. `setUp` must come before `complete`, which initializes,
 * starts and then waits on the event that the downloader was built with until the state leaves
 * Downloading.
 */
#include "download/package/FileDownloader.h"

#include "support/LoopbackServer.h"
#include "support/TestClock.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace test;
using namespace zerva::PackageDownloadManager;

namespace {

class FileDownload : public testing::Test {
protected:
    FileDownload()
    {
        server.serve("/small", randomBytes(1000));
        server.serve("/large", randomBytes(5000));
    }

    void setUp(std::string_view path, std::uint64_t expectedSize = 0, bool singleStream = false)
    {
        downloader.setUp({.input = {.serverfullpath = server.url(path),
                                    .targetFolder = folder.path(),
                                    .preferences = {.singleStream = singleStream}},
                          .expectedSize = expectedSize});
    }

    bool complete()
    {
        if (!downloader.initialize() || !downloader.start())
            return false;
        // A wait that times out also ends the loop, so a stuck download fails the test instead of
        // hanging it.
        while (downloader.state() == FileDownloaderState::Downloading && changed.waitFor(kPatience)) {
        }
        return downloader.state() == FileDownloaderState::Complete;
    }

    TestClock clock;
    TempFolder folder;
    LoopbackServer server;
    Event changed;
    FileDownloader downloader{changed};
};

TEST_F(FileDownload, CountsEachFileFromNothingAndNeverPastItsWhole)
{
    // A single stream whose size was given too small.
    setUp("/small", 10, true);
    ASSERT_TRUE(complete());
    EXPECT_EQ(downloader.downloadedBytes(), 1000U);
    EXPECT_EQ(downloader.percent(), 100);

    downloader.closeFileDownloader();
    setUp("/large");
    // Initializing apart from `complete` lets the zeros be read before the start; `complete` then
    // initializes a second time.
    ASSERT_TRUE(downloader.initialize());
    EXPECT_EQ(downloader.downloadedBytes(), 0U);
    EXPECT_EQ(downloader.percent(), 0);
    ASSERT_TRUE(complete());
    EXPECT_EQ(downloader.percent(), 100);
}

} // namespace
