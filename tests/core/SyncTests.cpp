#include "core/sync/SystemLevelMutex.h"
#include "core/sync/Thread.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using YovaUtils::SystemLevelMutex;

TEST(SystemLevelMutex, IsBusyWhileAnotherProcessLives)
{
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, L"holder-ready"));
    test::ChildProcess holder(test::builtFile(L"MutexHolder.exe"), L"Global\\held holder-ready");
    ASSERT_EQ(WaitForSingleObject(ready.get(), toWaitTime(test::kPatience)), WAIT_OBJECT_0);

    SystemLevelMutex mutex(L"Global\\held");
    EXPECT_FALSE(mutex.tryLock());

    Thread waiter = startThread([] { EXPECT_TRUE(SystemLevelMutex(L"Global\\held").waitUntilFree()); });
    EXPECT_FALSE(waiter.waitFor(100ms));
    holder.kill();
    waiter.join();
    EXPECT_TRUE(test::eventually([&] { return mutex.tryLock(); }));
}

TEST(SystemLevelMutex, ASecondTryKeepsTheLockAndAnyThreadCanFreeIt)
{
    SystemLevelMutex mutex(L"Global\\twice");
    SystemLevelMutex other(L"Global\\twice");
    ASSERT_TRUE(mutex.tryLock());
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_TRUE(other.isLockedElsewhere());

    startThread([&] { mutex.unlock(); }).join();
    EXPECT_FALSE(other.isLockedElsewhere());
    EXPECT_TRUE(other.tryLock());
}

TEST(SystemLevelMutex, AnUnownedMutexOfTheNameCountsAsBusy)
{
    const UniqueHandle unowned(CreateMutexW(nullptr, FALSE, L"Global\\unowned"));
    EXPECT_FALSE(SystemLevelMutex(L"Global\\unowned").tryLock());
}

TEST(Thread, NoExceptionLeavesIt)
{
    const test::LogCapture log;
    EXPECT_FALSE(startThread(nullptr));
    startThread([] { throw std::runtime_error("escaped"); }).join();
    EXPECT_TRUE(log.has(L"An unexpected exception ended thread"));
}

TEST(Thread, ACancelEndsALongPause)
{
    Event cancel(Event::Reset::Manual);
    const Thread sleeper = startThread([&] { EXPECT_FALSE(Clock::current().pause(1h, cancel)); });
    cancel.set();
    EXPECT_TRUE(sleeper.waitFor(test::kPatience));
}
