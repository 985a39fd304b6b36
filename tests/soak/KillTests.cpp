#include "soak/Soak.h"
#include "soak/TwoBuilds.h"
#include "support/ChildProcess.h"

namespace {

/// Kills the example client at random moments of an install, an update and an uninstall. The database must stay whole,
/// and the same request, made again, must finish the work.
class KillSoak : public soak::TwoBuilds {
protected:
    /// Runs the client on the request and kills it after a random time, finished or not.
    void runAndKill(const wchar_t* operation, const Driver& request, soak::Dice& dice)
    {
        const std::wstring requestFile = test::writeFile(temp / L"request.xml", toUTF8String(request.xml()));
        test::ChildProcess client(test::builtFile(L"felko-client.exe"), concat(operation, L" \"", requestFile, L"\""));
        // The client needs about a tenth of a second to reach the library, and a few seconds to finish.
        Sleep(static_cast<DWORD>(dice.between(100, 3000)));
        client.kill();
        // As a client that starts again would, with a session of its own.
        newSession();
    }

    static void expectAWholeDatabase()
    {
        if (test::exists(test::databasePath())) {
            EXPECT_THAT(test::RawDatabase()("PRAGMA integrity_check"), ElementsAre("ok"));
        }
    }

    void installRound(soak::Dice& dice)
    {
        runAndKill(L"install", *firstRequest, dice);
        expectAWholeDatabase();
        EXPECT_THAT(install(*firstRequest), testing::AnyOf("completed", "failed 130"));
        EXPECT_EQ(summaryOf(filesOf(first)), summaryOf(firstFiles));
        EXPECT_EQ(uninstall(first), "completed");
    }

    void updateRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        runAndKill(L"update", *secondRequest, dice);
        expectAWholeDatabase();
        EXPECT_THAT(update(*secondRequest), testing::AnyOf("completed", "failed 130"));
        EXPECT_EQ(summaryOf(filesOf(second)), summaryOf(secondFiles));
        EXPECT_EQ(uninstall(second), "completed");
    }

    void uninstallRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        runAndKill(L"uninstall", Driver(first), dice);
        expectAWholeDatabase();
        const std::string again = uninstall(first);
        // When the killed run got to the end, there is nothing left to uninstall, which the machine must show.
        EXPECT_THAT(again, testing::AnyOf("completed", "failed 101")) << "an uninstall that was cut short must end";
    }
};

TEST_F(KillSoak, TheDatabaseStaysWholeAndTheSameRequestFinishesTheWork)
{
    for (int round = 0, count = soak::rounds(100); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        switch (dice.between(0, 2)) {
        case 0:
            installRound(dice);
            break;
        case 1:
            updateRound(dice);
            break;
        default:
            uninstallRound(dice);
            break;
        }
        // Only the markers of the killed session may stay; the next session writes its own over them.
        EXPECT_THAT(machine(), testing::Each(HasSubstr("FelkoSession\\_"))) << "a killed run left this behind";
        wipeMachine();
        if (HasFailure())
            return;
    }
}

} // namespace
