#include "soak/Soak.h"
#include "soak/TwoBuilds.h"

namespace {

enum class Operation { Install, Update, Uninstall };

/// Cancels install, update with rollback and uninstall at random moments: from within the callback at a random report,
/// or from another thread at a random time.
class CancelSoak : public soak::TwoBuilds {
protected:
    /// Starts the operation and cancels it at a moment that the dice choose. Answers its one final record.
    ProgressRecord runAndCancel(WorkflowType type, const Driver& request, soak::Dice& dice)
    {
        if (dice.chance(50)) {
            const auto report = static_cast<int>(dice.between(1, 12));
            auto seen = std::make_shared<std::atomic<int>>(0);
            progress.onRecord([this, report, seen](const ProgressRecord&) {
                if (++*seen == report)
                    cancel();
            });
            start(type, request);
        } else {
            start(type, request);
            Sleep(static_cast<DWORD>(dice.between(0, 400)));
            cancel();
        }
        ProgressRecord end = finish();
        progress.onRecord({});
        return end;
    }

    static bool isCancelled(const ProgressRecord& end) { return end.state == FELKO_PROGRESS_CANCELLED; }

    void installRound(soak::Dice& dice)
    {
        const ProgressRecord end = runAndCancel(WorkflowType::Install, *firstRequest, dice);
        // What a cancelled first install has finished stays for the next attempt, which completes it, or finds that
        // the cancel came too late to stop any package.
        if (isCancelled(end)) {
            EXPECT_THAT(install(*firstRequest), testing::AnyOf("completed", "failed 130"));
        } else {
            ASSERT_EQ(end.outcome(), "completed");
        }
        EXPECT_EQ(summaryOf(filesOf(first)), summaryOf(firstFiles));
        EXPECT_EQ(uninstall(first), "completed");
    }

    void updateRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        const ProgressRecord end = runAndCancel(WorkflowType::Update, *secondRequest, dice);
        if (isCancelled(end)) {
            EXPECT_THAT(machine(), testing::ContainerEq(firstMachine)) << "the old build must be whole again";
            EXPECT_EQ(uninstall(first), "completed");
        } else {
            ASSERT_EQ(end.outcome(), "completed");
            EXPECT_EQ(summaryOf(filesOf(second)), summaryOf(secondFiles));
            EXPECT_EQ(uninstall(second), "completed");
        }
    }

    void uninstallRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        const ProgressRecord end = runAndCancel(WorkflowType::Uninstall, Driver(first), dice);
        if (isCancelled(end)) {
            // A cancel that came once every package was gone leaves nothing to uninstall, which the machine must show.
            EXPECT_THAT(uninstall(first), testing::AnyOf("completed", "failed 101"));
        } else {
            EXPECT_EQ(end.outcome(), "completed");
        }
    }
};

TEST_F(CancelSoak, EveryRunEndsOnceAndARolledBackUpdateLeavesTheOldBuildWhole)
{
    constexpr std::array kOperations{Operation::Install, Operation::Update, Operation::Uninstall};
    for (int round = 0, count = soak::rounds(200); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        switch (dice.pick(kOperations)) {
        case Operation::Install:
            installRound(dice);
            break;
        case Operation::Update:
            updateRound(dice);
            break;
        case Operation::Uninstall:
            uninstallRound(dice);
            break;
        }
        ASSERT_THAT(machine(), IsEmpty()) << "every round must leave the machine as it found it";
        // As terminating the session does: the run's threads are joined, or the round never ends.
        newSession();
        if (HasFailure())
            return;
    }
}

} // namespace
