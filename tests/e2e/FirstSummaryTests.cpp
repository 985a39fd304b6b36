// The first install of a client's process, as a client makes it: only there can the hardware summary make the first use
// of the display, which its probes may need while they hold the loader. scripts/soak runs it again and again, each time
// in a new process and with a moment of its own drawn from the soak's seed.

#include "core/text/Strings.h"
#include "e2e/LoadedLibrary.h"
#include "soak/Soak.h"
#include "support/Waiting.h"

namespace {

/// The longest a cancel may take to end the run, on a loaded machine.
constexpr auto kPromptly = 2s;

/// The summary takes a few hundred milliseconds when the machine answers at once.
constexpr std::uint64_t kLatestCancel = 600;

class FirstSummary : public test::LoadedLibrary {
protected:
    FirstSummary()
    {
        product_.package(L"Core").file(L"a.txt", "a");
        product_.set(L"SystemRequirement.CheckCompatibility.Content",
                     L"function checkCompatibility() { while (true) {} }");
        product_.writeMedia(folder_ / L"media");
    }

    test::Driver install() const
    {
        return test::Driver(product_).media(folder_ / L"media").installDir(folder_ / L"app");
    }

    test::Product product_;
};

} // namespace

// The requirement script never returns, so only a cancel ends the run: within the summary at the drawn moment, or once
// the summary has passed and the script runs.
TEST_F(FirstSummary, EndsOrIsCancelledAtOnceAtAnyMoment)
{
    soak::Dice dice(0);
    const bool waitsForTheScript = dice.chance(50);
    const auto moment = std::chrono::milliseconds(dice.between(0, kLatestCancel));
    createSession(FELKO_CLIENT_DEPLOYMENT);
    ASSERT_STATUS(start(FELKO(felkoInstallProduct), install()), SUCCESS);
    ASSERT_TRUE(test::eventually([&] { return log_.has(L"Inside HardwareUtils::FetchHardwareSummary"); }));
    if (waitsForTheScript)
        ASSERT_TRUE(test::eventually([&] { return log_.has(L"Client Info Json String"); }));
    else
        Sleep(toWaitTime(moment));

    const auto cancelled = std::chrono::steady_clock::now();
    ASSERT_STATUS(cancel(), SUCCESS);
    EXPECT_EQ(progress_.waitForEnd().outcome(), "cancelled 129");
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPromptly);
    EXPECT_TRUE(progress_.endedOnce());
    EXPECT_STATUS(terminate(), SUCCESS);
    session_.clear();

    // The next operation of the same process.
    createSession(FELKO_CLIENT_DESKTOP);
    EXPECT_EQ(run(FELKO(felkoUnInstallProduct), test::Driver(product_)), "failed 101");
}
