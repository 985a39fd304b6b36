#include "core/Settings.h"
#include "platform/fs/TempFiles.h"
#include "soak/Soak.h"
#include "soak/TwoBuilds.h"

#include <filesystem>

namespace {

constexpr std::size_t kGuessableNames = 0x10000;

/// Kills the example client on a machine that it shares: another user's folders take every name that the library tries
/// first for a work folder, in the temporary folder and in the drive's work folder, and another installer holds the
/// lock of the dependency that a killed update brought, while the user does what a user can do next. Nothing of theirs
/// may go: no folder of the other user's, and nothing of the dependency that the other installer is busy with.
class SharedMachineSoak : public soak::TwoBuilds {
protected:
    SharedMachineSoak()
    {
        // The drive's work folder is the library's own; the other user's folders were put into it by an administrator.
        EXPECT_TRUE(openDriveTempFolder(folderOf(first)));
        for (const std::wstring& folder : sharedFolders())
            takeEveryGuessableName(folder);
    }

    ~SharedMachineSoak() override
    {
        for (const std::wstring& folder : sharedFolders())
            removeTheirFolders(folder);
    }

    static std::vector<std::wstring> sharedFolders() { return {getTempFolder().value(), L"C:\\zervaTemp"}; }

    /// Every "ETRxxxx.tmp": a folder that any user may change, with a file in it, as another user leaves them.
    static void takeEveryGuessableName(const std::wstring& folder)
    {
        runOnHost(folder, L"N | xargs mkdir -p && N | sed 's|$|/theirs.txt|' | xargs touch && N | xargs chmod 777");
    }

    static void removeTheirFolders(const std::wstring& folder) { runOnHost(folder, L"N | xargs rm -rf"); }

    /// The shell's command in the folder, with N standing for the command that lists the names.
    static void runOnHost(const std::wstring& folder, const std::wstring& command)
    {
        const test::TempFolder signal;
        const std::wstring script = replaceAll(
            command, L"N ", concat(L"printf 'ETR%04X.tmp\\n' $(seq 0 ", std::to_wstring(kGuessableNames - 1), L") "));
        test::startHostProgram(L"/bin/sh", concat(L"-c \"cd '", test::hostPath(folder), L"' && ", script, L" && : >'",
                                                  test::hostPath(signal.path()), L"/done'\""));
        ASSERT_TRUE(test::eventually([&] { return test::exists(signal / L"done"); })) << "the host did not finish";
    }

    /// Of the other user's folders, those that are still there with their file; and what else is there.
    static std::pair<std::size_t, std::vector<std::wstring>> foldersThere()
    {
        std::size_t theirs = 0;
        std::vector<std::wstring> others;
        for (const std::wstring& folder : sharedFolders()) {
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                const std::wstring name = item.path().filename().wstring();
                constexpr std::wstring_view kGuessableForm = L"ETRxxxx.tmp";
                const bool isTheirs = name.size() == kGuessableForm.size() && name.starts_with(L"ETR") &&
                                      name.ends_with(L".tmp") && std::filesystem::exists(item.path() / L"theirs.txt");
                if (isTheirs)
                    ++theirs;
                else
                    others.push_back(item.path().wstring());
            }
        }
        return {theirs, others};
    }

    /// Its files and everything that names it but the run notes.
    std::vector<std::string> libraryOnMachine() const
    {
        std::vector<std::string> lines;
        for (const auto& [path, content] : filesOf(library))
            lines.push_back("file " + toUTF8String(path) + ": " + std::to_string(content.size()));
        for (const std::string& line : machine()) {
            if (!line.starts_with("file runNotes") && line.find("LIB") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    void installRound(soak::Dice& dice)
    {
        const Driver& request = dice.chance(50) ? *firstWithDependency : *firstRequest;
        // Where a first install makes its work folders.
        runAndKillAfter(L"install", request, std::chrono::milliseconds(dice.between(250, 600)));
        if (dice.chance(50)) {
            EXPECT_THAT(install(request), testing::AnyOf("completed", "failed 130"));
        }
        uninstallWhatAUserCan(first);
        outcomes.note("completed: a killed first install among taken names");
    }

    /// While the other installer holds the lock, what the killed update brought of the dependency and did not record
    /// stays as it is. Once it is free, the update again and the uninstalls leave nothing.
    void lockRound(soak::Dice& dice)
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        const Driver& killed = dice.chance(50) ? *secondRequest : *secondWithoutRollback;
        // Before it records its builds, mostly.
        runAndKillAfter(L"update", killed, std::chrono::milliseconds(dice.between(200, 1500)));

        const bool isRecorded = std::ranges::count(recordedProducts(), "LIB|1.0") != 0;
        const std::vector<std::string> before = libraryOnMachine();
        {
            const std::wstring ready = L"holder-ready-" + std::to_wstring(dice.between(0, 1'000'000'000));
            const UniqueHandle readyEvent(CreateEventW(nullptr, TRUE, FALSE, ready.c_str()));
            const test::ChildProcess holder(test::builtFile(L"MutexHolder.exe"),
                                            concat(L"Global\\", Settings::kProductLockDigits, L"_LIB ", ready));
            ASSERT_EQ(WaitForSingleObject(readyEvent.get(), toWaitTime(test::kPatience)), WAIT_OBJECT_0);
            uninstallWhatAUserCan(second);
            // A build on record goes with the product that names it, as a run that cannot get a lock goes on.
            if (!isRecorded) {
                EXPECT_EQ(libraryOnMachine(), before) << "the dependency that another installer holds was changed";
            }
        }
        outcomes.note(isRecorded ? "completed: the killed update had recorded the dependency"
                                 : "completed: the dependency left while another installer held its lock");
        EXPECT_THAT(install(*secondRequest), testing::AnyOf("completed", "failed 130"));
        uninstallWhatAUserCan(second);
    }

    soak::Outcomes outcomes;
};

TEST_F(SharedMachineSoak, NothingOfAnotherUsersOrInstallersIsTouched)
{
    for (int round = 0, count = soak::rounds(40); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        dice.chance(50) ? installRound(dice) : lockRound(dice);

        const auto [theirs, others] = foldersThere();
        EXPECT_EQ(theirs, 2 * kGuessableNames) << "a folder of the other user's is gone";
        EXPECT_THAT(others, IsEmpty()) << "a killed run left its work folders";
        EXPECT_THAT(machine(), IsEmpty()) << "a killed run left this behind";
        if (HasFailure())
            break;
    }
    outcomes.print();
}

} // namespace
