#include "soak/Soak.h"
#include "support/ChildProcess.h"
#include "workflow/WorkflowTest.h"

namespace {

/// Kills the example client at random moments of an install, an update and an uninstall. The database must stay whole,
/// and the same request, made again, must finish the work.
class KillSoak : public WorkflowTest {
protected:
    KillSoak()
    {
        first.package(L"Core").file(L"bin/app.exe", "one").file(L"old.txt", "old").commands(setValue(L"Old", L"1"));
        first.package(L"Data").file(L"data/big.bin", test::Content::generated(3'000'000, 1));
        second.package(L"Core").file(L"bin/app.exe", "two").file(L"new.txt", "new").commands(setValue(L"New", L"2"));
        second.package(L"Data").file(L"data/big.bin", test::Content::generated(3'000'000, 2));
        second.package(L"Added").file(L"added/more.bin", test::Content::generated(1'000'000, 3));

        firstRequest.emplace(onMedia(first));
        secondRequest.emplace(onMedia(second).rollback());
        EXPECT_EQ(install(*firstRequest), "completed");
        firstFiles = filesOf(first);
        EXPECT_EQ(update(*secondRequest), "completed");
        secondFiles = filesOf(second);
        EXPECT_EQ(uninstall(second), "completed");
        EXPECT_THAT(machine(), IsEmpty());
    }

    /// Runs the client on the request and kills it after a random time, finished or not.
    void runAndKill(const wchar_t* operation, const Driver& request, soak::Dice& dice)
    {
        const std::wstring requestFile = test::writeFile(temp / L"request.xml", toUTF8String(request.xml()));
        // The client reaches the library only when it has loaded it; give it that, and then some.
        manager.reset();
        test::ChildProcess client(test::builtFile(L"felko-client.exe"), concat(operation, L" \"", requestFile, L"\""));
        Sleep(static_cast<DWORD>(dice.between(100, 3000)));
        client.kill();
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
        EXPECT_EQ(filesOf(first), firstFiles);
        EXPECT_EQ(uninstall(first), "completed");
    }

    void updateRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        runAndKill(L"update", *secondRequest, dice);
        expectAWholeDatabase();
        EXPECT_THAT(update(*secondRequest), testing::AnyOf("completed", "failed 130"));
        EXPECT_EQ(filesOf(second), secondFiles);
        EXPECT_EQ(uninstall(second), "completed");

        // An update ended between recording the new build and taking the old one off the list of programs leaves the
        // old entry behind, and nothing removes it (docs/soak.md). Only that entry may stay, and only here.
        if (std::ranges::count(machine(), std::string("registry SOAK_1_0"))) {
            ++staleEntries;
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SOAK_1_0");
        }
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

    Product first{L"SOAK", L"1.0"};
    Product second{L"SOAK", L"2.0"};
    std::optional<Driver> firstRequest;
    std::optional<Driver> secondRequest;
    FileTree firstFiles;
    FileTree secondFiles;
    int staleEntries = 0;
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
    std::printf("%d stale entries of an updated build\n", staleEntries);
}

} // namespace
