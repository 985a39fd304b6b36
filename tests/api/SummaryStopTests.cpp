// A cancel at any moment of the hardware summary, which asks services that may never answer, ends the run at once,
// through the exports as a client makes it, and a terminate that waits for the run returns with it.

#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "support/LibraryLoads.h"
#include "support/LogCapture.h"
#include "support/ObjectMaking.h"
#include "support/ProgressLog.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"
#include "support/product/Driver.h"

#include <felko/felko.h>
#include <gmock/gmock.h>

#include <functional>

namespace {

/// Long enough for a loaded machine; the run itself gives nothing more to wait for.
constexpr auto kPromptly = 2s;

/// A moment of the summary at which a probe does not answer, and how a stand-in holds the summary there until the
/// stand-in ends.
struct Moment {
    const char* name;
    std::function<bool(test::ObjectMaking&)> holdAndReach;
};

class SummaryStops : public testing::Test {
protected:
    SummaryStops()
    {
        product_.package(L"Core").file(L"a.txt", "a");
        product_.set(L"SystemRequirement.CheckCompatibility.Content",
                     L"function checkCompatibility() { return '{}'; }");
        request_ =
            test::Driver(product_).media(product_.writeMedia(folder_ / L"media")).installDir(folder_ / L"app").xml();
    }

    void startInstall()
    {
        wchar_t* id = nullptr;
        ASSERT_EQ(felkoCreateSession(&id, test::LogCapture::function(), FELKO_CLIENT_DEPLOYMENT), 0U);
        session_ = id;
        std::free(id);
        progress_.clear();
        ASSERT_EQ(felkoInstallProduct(session_.c_str(), request_.c_str(), test::ProgressLog::callback()), 0U);
    }

    std::uint32_t cancel() const
    {
        return felkoControlProgress(session_.c_str(), FELKO_CONTROL_CANCEL, L"<DriverInfo/>");
    }

    std::uint32_t terminate() const { return felkoTerminateSession(session_.c_str()); }

    /// How long the final record took to come after the cancel, and what it said.
    std::pair<std::chrono::milliseconds, std::string> cancelAndTime()
    {
        const auto cancelled = std::chrono::steady_clock::now();
        EXPECT_EQ(cancel(), 0U);
        const std::string outcome = progress_.waitForEnd().outcome();
        return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled),
                outcome};
    }

    const test::LogCapture log_;
    const test::TempFolder folder_;
    test::Product product_;
    std::wstring request_;
    test::ProgressLog progress_;
    std::wstring session_;
};

const Moment kMoments[] = {
    {"the system's probe, of the management service",
     [](test::ObjectMaking& making) {
         making.holdManagement(0);
         return making.managementAsked();
     }},
    {"the processor's probe, of the management service",
     [](test::ObjectMaking& making) {
         making.holdManagement(1);
         return making.managementAsked();
     }},
    {"the display probe, of the diagnostics",
     [](test::ObjectMaking& making) {
         making.holdDiagnostics();
         return making.diagnosticsAsked();
     }},
};

} // namespace

TEST_F(SummaryStops, ACancelEndsTheRunAtOnceWhereverTheSummaryWaits)
{
    for (const Moment& moment : kMoments) {
        for (const bool terminateFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << moment.name << (terminateFirst ? ", with a terminate waiting" : ""));
            test::ObjectMaking making;
            ASSERT_NO_FATAL_FAILURE(startInstall());
            ASSERT_TRUE(moment.holdAndReach(making));

            std::uint32_t terminated = 1;
            Thread terminator;
            if (terminateFirst) {
                terminator = startThread([&] { terminated = terminate(); });
                ASSERT_TRUE(test::eventually([&] { return log_.has(L"Inside felkoTerminateSession"); }));
            }
            const auto [took, outcome] = cancelAndTime();
            EXPECT_EQ(outcome, "cancelled 129");
            EXPECT_LT(took, kPromptly);
            EXPECT_TRUE(progress_.endedOnce());
            EXPECT_TRUE(log_.has(L"Stopped before the summary was complete."));
            if (terminateFirst) {
                EXPECT_TRUE(terminator.waitFor(kPromptly));
                terminator.join();
            } else {
                terminated = terminate();
            }
            EXPECT_EQ(terminated, 0U);
        }
    }

    // The next operation of the process, with every probe answering.
    ASSERT_NO_FATAL_FAILURE(startInstall());
    EXPECT_EQ(progress_.waitForEnd().outcome(), "completed");
    EXPECT_EQ(terminate(), 0U);
}

// A probe left behind may hold the loader for long, and a thread cannot end without it: the cancel still ends the run
// at once, and the terminate, which waits for the run's thread, returns once the loader is free.
TEST_F(SummaryStops, ACancelEndsTheRunWhileAProbeHoldsTheLoader)
{
    const test::StuckLoad stuck;
    test::ObjectMaking making;
    making.loadStuckLibraryForManagement();
    ASSERT_NO_FATAL_FAILURE(startInstall());
    ASSERT_TRUE(stuck.hasBegun());

    const auto [took, outcome] = cancelAndTime();
    EXPECT_EQ(outcome, "cancelled 129");
    EXPECT_LT(took, kPromptly);
    std::uint32_t terminated = 1;
    const Thread terminator = startThread([&] { terminated = terminate(); });
    stuck.release();
    EXPECT_TRUE(terminator.waitFor(test::kPatience));
    EXPECT_EQ(terminated, 0U);
}
