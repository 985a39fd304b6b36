#include "soak/Soak.h"
#include "soak/TwoBuilds.h"

namespace {

constexpr wchar_t kDriveTemp[] = L"C:\\zervaTemp";

/// Kills the example client at random moments of an install, of an update with and without rollback, of one that fails
/// and is rolled back, and of an uninstall. The database must stay whole, and whatever run comes next, the same one, a
/// repair or an uninstall, must leave one whole build or an empty machine. Only what a user can do comes next: nothing
/// tells a user of a dependency that the list of installed programs does not show.
class KillSoak : public soak::TwoBuilds {
protected:
    /// After a random time, finished or not.
    void runAndKill(const wchar_t* operation, const Driver& request, soak::Dice& dice)
    {
        // The client needs about a tenth of a second to reach the library, and a few seconds to finish, or to fail
        // and roll back.
        runAndKillAfter(operation, request, std::chrono::milliseconds(dice.between(100, 4500)));
    }

    /// "SOAK|2.0" when that build is on record, as the client can ask.
    static bool isRecorded(const std::string& build) { return std::ranges::count(recordedProducts(), build) != 0; }

    /// As a user would, who knows only the product that they asked for and what the list of installed programs shows.
    void uninstallWhatAUserSees(const Product& askedFor)
    {
        uninstallWhatAUserCan(askedFor);
        EXPECT_THAT(machine(), IsEmpty()) << "an uninstall leaves nothing, of the product or of its dependency";
    }

    void expectWholeSecondBuild()
    {
        EXPECT_TRUE(isRecorded("SOAK|2.0"));
        EXPECT_EQ(summaryOf(filesOf(second)), summaryOf(secondFiles));
        EXPECT_EQ(summaryOf(filesOf(library)), summaryOf(libraryFiles));
    }

    void installRound(soak::Dice& dice)
    {
        const bool bringsLibrary = dice.chance(50);
        const Driver& request = bringsLibrary ? *firstWithDependency : *firstRequest;
        runAndKill(L"install", request, dice);
        if (dice.chance(50)) {
            EXPECT_THAT(install(request), testing::AnyOf("completed", "failed 130"));
            EXPECT_EQ(summaryOf(filesOf(first)), summaryOf(firstFiles));
            if (bringsLibrary) {
                EXPECT_EQ(summaryOf(filesOf(library)), summaryOf(libraryFiles));
            }
        }
        uninstallWhatAUserSees(first);
    }

    /// With the rollback feature a repair brings the old build back whole, unless the killed run got as far as
    /// recording the new one. Without it only the same update or an uninstall ends with a whole build or none.
    void updateRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        const int kind = static_cast<int>(dice.between(0, 2));
        const Driver& killed = kind == 0 ? *secondRequest : kind == 1 ? *secondWithoutRollback : *failingSecondRequest;
        runAndKill(L"update", killed, dice);

        const bool rollsBack = kind != 1;
        switch (dice.between(0, 2)) {
        case 0:
            if (kind == 2) {
                EXPECT_THAT(update(killed), testing::AnyOf("failed 183", "failed 130"));
                EXPECT_EQ(isRecorded("SOAK|2.0") ? summaryOf(filesOf(second)) : summaryOf(filesOf(first)),
                          isRecorded("SOAK|2.0") ? summaryOf(secondFiles) : summaryOf(firstFiles));
            } else {
                EXPECT_THAT(update(killed), testing::AnyOf("completed", "failed 130"));
                expectWholeSecondBuild();
            }
            break;
        case 1:
            if (rollsBack) {
                const std::string outcome = repair(first);
                if (isRecorded("SOAK|2.0")) {
                    EXPECT_EQ(outcome, "failed 130");
                    expectWholeSecondBuild();
                } else {
                    EXPECT_EQ(outcome, "completed");
                    EXPECT_EQ(machine(), firstMachine) << "the old build must be whole again";
                }
                break;
            }
            [[fallthrough]];
        default:
            break;
        }
        uninstallWhatAUserSees(second);
    }

    void playRound(int round)
    {
        soak::Dice dice(round);
        switch (dice.between(0, 3)) {
        case 0:
            installRound(dice);
            break;
        case 1:
        case 2:
            updateRound(dice);
            break;
        default:
            uninstallRound(dice);
            break;
        }
        EXPECT_THAT(machine(), IsEmpty()) << "a killed run left this behind";
        EXPECT_THAT(workFiles(), IsEmpty()) << "a killed run left its work folders";
    }

    /// A retried uninstall also reaches the dependency that the killed one had selected.
    void uninstallRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        const bool withDependency = dice.chance(50);
        if (withDependency) {
            ASSERT_EQ(update(*secondRequest), "completed");
        }
        const Product& installed = withDependency ? second : first;
        runAndKill(L"uninstall", Driver(installed), dice);

        // When the killed run got to the end, there is nothing left to uninstall, which the machine must show.
        EXPECT_THAT(uninstall(installed), testing::AnyOf("completed", "failed 101"))
            << "an uninstall that was cut short must end";
        EXPECT_THAT(machine(), IsEmpty()) << "the retried uninstall leaves nothing";
    }
};

TEST_F(KillSoak, WhateverRunFollowsAKillLeavesOneWholeBuildOrNone)
{
    for (int round = 0, count = soak::rounds(100); round < count && !HasFailure(); ++round) {
        SOAK_ROUND(round);
        playRound(round);
        wipeMachine();
    }
}

/// Before each round a clean-up takes the temporary folder away, and somebody's link stands where the drive's work
/// folder belongs, so that every run needs the temporary folder made again.
TEST_F(KillSoak, AfterACleanUpTookTheTemporaryFolderAway)
{
    const std::wstring witness = test::makeFolder(temp / L"witness");
    for (int round = 0, count = soak::rounds(30); round < count && !HasFailure(); ++round) {
        SOAK_ROUND(round);
        const std::wstring gone = concat(L"C:\\gone\\", std::to_wstring(round), L"\\Temp");
        for (const wchar_t* name : {L"TMP", L"TEMP"})
            SetEnvironmentVariableW(name, gone.c_str());
        test::makeFolderLink(kDriveTemp, witness);
        playRound(round);
        EXPECT_THAT(test::readTree(witness), IsEmpty()) << "a run worked behind the link";
        test::removeFolderLink(kDriveTemp);
        wipeMachine();
    }
}

} // namespace
