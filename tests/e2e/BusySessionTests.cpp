#include "core/Settings.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "e2e/LoadedLibrary.h"
#include "support/Recorder.h"
#include "support/Waiting.h"

using test::Driver;
using testing::ElementsAre;

namespace {

/// Its product cannot be installed while a program runs, so the install waits for the user.
class BusySession : public test::LoadedLibrary {
protected:
    BusySession()
    {
        product_.merge(
            R"({"ConflictingProcesses": {"ConflictingProcess": [{"RegularExpression": "^blocker\\.exe$"}]}})");
        product_.package(L"Core").file(L"a.txt", "a");
        product_.writeMedia(folder_ / L"media");
        createSession();
    }

    Driver install() const { return Driver(product_).media(folder_ / L"media").installDir(folder_ / L"app"); }

    void startAndWaitForTheUser()
    {
        ASSERT_STATUS(start(FELKO(felkoInstallProduct), install()), SUCCESS);
        ASSERT_EQ(progress_.waitFor(FELKO_PROGRESS_WAITING).outcome(), "waiting 131");
    }

    /// Returns once the call is under way, and has had the time to end if it does not wait.
    Thread callAside(std::wstring_view entryLine, std::function<void()> call) const
    {
        Thread thread = startThread(std::move(call));
        EXPECT_TRUE(test::eventually([&] { return log_.has(entryLine); }));
        EXPECT_FALSE(thread.waitFor(200ms));
        return thread;
    }

    test::Product product_;
    test::Recorder blocker_{{.stay = true}};
    const UniqueHandle blockerProcess_ = blocker_.start(blocker_.installAt(folder_ / L"blocker.exe"));
};

} // namespace

TEST_F(BusySession, TheCallbackMayCancelAndQueryButNotWaitForItself)
{
    std::vector<std::uint32_t> statuses;
    progress_.onRecord([&](const test::ProgressRecord& record) {
        bool enabled = false;
        if (record.state == FELKO_PROGRESS_WAITING)
            statuses = {terminate(), start(FELKO(felkoInstallProduct), install()),
                        FELKO(felkoAreUpdatesEnabled)(&enabled), cancel()};
    });

    EXPECT_EQ(run(FELKO(felkoInstallProduct), install()), "cancelled 129");
    EXPECT_THAT(statuses, ElementsAre(FELKO_STATUS_BAD_REQUEST, FELKO_STATUS_BAD_REQUEST, 0, 0));
    EXPECT_TRUE(test::exists(concat(test::kMakerCommonFolder, L"\\Installers\\FelkoSession\\_data")));
    EXPECT_STATUS(terminate(), SUCCESS);
    EXPECT_TRUE(progress_.endedOnce());
}

TEST_F(BusySession, ACancelGetsThroughWhileTerminateWaits)
{
    startAndWaitForTheUser();
    Thread terminator = callAside(L"Inside felkoTerminateSession", [&] {
        EXPECT_STATUS(terminate(), SUCCESS);
        EXPECT_TRUE(progress_.endedOnce());
    });

    // The session still holds the machine, and still answers.
    EXPECT_TRUE(UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, concat(L"Global\\", Settings::kEngineLockDigits).c_str())));
    EXPECT_STATUS(cancel(), SUCCESS);
    terminator.join();
    EXPECT_EQ(progress_.waitForEnd().outcome(), "cancelled 129");
    EXPECT_STATUS(cancel(), UNKNOWN_SESSION);
}

TEST_F(BusySession, AskingForUpdatesWaitsForTheRunAndLetsOthersPass)
{
    startAndWaitForTheUser();
    Thread asker = callAside(L"Inside felkoGetAvailableUpdateInfo", [&] {
        wchar_t* updates = nullptr;
        EXPECT_STATUS(FELKO(felkoGetAvailableUpdateInfo)(session_.c_str(), test::kEmptyRequest, &updates),
                      NO_UPDATE_CHECK);
        EXPECT_TRUE(progress_.endedOnce());
    });

    bool enabled = false;
    EXPECT_STATUS(FELKO(felkoAreUpdatesEnabled)(&enabled), SUCCESS);
    EXPECT_STATUS(cancel(), SUCCESS);
    asker.join();
    EXPECT_EQ(progress_.waitForEnd().outcome(), "cancelled 129");
}

TEST_F(BusySession, ASecondOperationWaitsForTheFirstToBeResumed)
{
    startAndWaitForTheUser();
    Thread second = callAside(L"Inside felkoUnInstallProduct",
                              [&] { EXPECT_STATUS(start(FELKO(felkoUnInstallProduct), Driver(product_)), SUCCESS); });

    blocker_.release();
    WaitForSingleObject(blockerProcess_.get(), INFINITE);
    EXPECT_STATUS(FELKO(felkoControlProgress)(session_.c_str(), FELKO_CONTROL_RESUME, install().xml().c_str()),
                  SUCCESS);
    second.join();
    EXPECT_EQ(progress_.waitForEnd().outcome(), "completed");
    EXPECT_EQ(progress_.waitForEnd().outcome(), "completed");
    EXPECT_FALSE(test::exists(folder_ / L"app\\DEMO"));
}

TEST_F(BusySession, OfTwoWaitingTerminatesOneFindsTheSessionGone)
{
    startAndWaitForTheUser();
    std::uint32_t first = 0, second = 0;
    {
        const Thread one = callAside(L"Inside felkoTerminateSession", [&] { first = terminate(); });
        const Thread other = callAside(L"Inside felkoTerminateSession", [&] { second = terminate(); });
        cancel();
    }
    EXPECT_THAT((std::array{first, second}), testing::UnorderedElementsAre(0, FELKO_STATUS_UNKNOWN_SESSION));
}

TEST_F(BusySession, TheNextSessionLetsThisOneEndAndThenOpens)
{
    startAndWaitForTheUser();
    wchar_t* next = nullptr;
    Thread creator = callAside(L"Retry 1 failed", [&] {
        EXPECT_STATUS(FELKO(felkoCreateSession)(&next, test::LogCapture::function(), FELKO_CLIENT_DESKTOP), SUCCESS);
    });

    EXPECT_STATUS(cancel(), SUCCESS);
    EXPECT_STATUS(terminate(), SUCCESS);
    creator.join();
    session_ = test::take(next);
    EXPECT_TRUE(test::exists(concat(test::kMakerCommonFolder, L"\\Installers\\FelkoSession\\_data")));
}
