#include "catalogue/run/RunState.h"

#include "core/sync/Thread.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(RunState, HearsAnAnswerThatComesDuringTheAnnouncement)
{
    RunState state;
    EXPECT_TRUE(state.waitForUser([&] { state.resume(); }));
    EXPECT_FALSE(state.waitForUser([&] { state.cancel(); }));
}

TEST(RunState, KeepsACancelUntilItIsReset)
{
    RunState state;
    state.cancel();
    state.resume();
    EXPECT_FALSE(state.waitForUser([] { ADD_FAILURE() << "announced a wait after the cancel"; }));

    state.reset();
    EXPECT_TRUE(state.waitForUser([&] { state.resume(); }));
}

TEST(RunState, EndsEveryWaitWithOneResumeButNoneWithAnEarlierOne)
{
    RunState state;
    state.resume();

    std::atomic<int> waiting = 0;
    std::atomic<int> resumed = 0;
    const auto wait = [&] { resumed += state.waitForUser([&] { ++waiting; }); };
    Thread first = startThread(wait);
    Thread second = startThread(wait);
    EXPECT_TRUE(test::eventually([&] { return waiting == 2; }));
    EXPECT_FALSE(first.waitFor(50ms));

    state.resume();
    first.join();
    second.join();
    EXPECT_EQ(resumed, 2);
}
