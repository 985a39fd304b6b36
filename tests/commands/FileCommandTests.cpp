#include "commands/ManifestTest.h"

#include "commands/files/CopyCommands.h"
#include "commands/files/CreateDirectoryCommand.h"
#include "commands/files/MoveCommands.h"
#include "commands/files/TouchCommand.h"
#include "core/FileIO.h"
#include "platform/fs/TempFiles.h"
#include "support/Recorder.h"

using namespace test;
using namespace testing;
using namespace JV;

namespace {

class FileCommands : public ManifestTest {
protected:
    static bool tempFolderHoldsADisplacedFile()
    {
        WIN32_FIND_DATAW found;
        return static_cast<bool>(UniqueFind(FindFirstFileW((*getTempFolder() + L"\\zervatmp*").c_str(), &found)));
    }

    const std::wstring source = writeFile(root / L"from\\file", "new");
    const std::wstring target = root / L"to\\file";
    const std::vector<std::chrono::milliseconds> wholeLadder{5, 10s};
};

TEST_F(FileCommands, AMissingSourceFailsAtOnceAndLeavesNothing)
{
    EXPECT_EQ(MoveFileCommand(root / L"missing", target, CommandFlags::PerUser).execute(),
              CommandResult::SourceMissing);
    EXPECT_EQ(LocalizeFileNameCommand(root / L"missing", target, {}).execute(), CommandResult::SourceMissing);
    EXPECT_THAT(clock.pauses(), IsEmpty());
    EXPECT_FALSE(exists(root / L"to"));
}

TEST_F(FileCommands, ALockedTargetOutlastsTheLadderAndItsHolderIsNamed)
{
    writeFile(target, "old");
    Recorder holder({.holdFile = target, .stay = true});
    const UniqueHandle process = holder.start(holder.installAt(root / L"Editor.exe"));

    MoveFileCommand move(source, target, CommandFlags::None);
    EXPECT_EQ(move.execute(), CommandResult::FileInUse);

    EXPECT_EQ(clock.pauses(), wholeLadder);
    for (const wchar_t* const step :
         {L"Attempt: 5 Error ", L"to temp failed", L"to primitive copy", L"Fallback to copy"})
        EXPECT_TRUE(log.has(step)) << step;
    EXPECT_EQ(move.getErrorDetails().objectPath, target);
    EXPECT_EQ(move.getErrorDetails().processInfo, L"Editor.exe");

    holder.release();
    WaitForSingleObject(process.get(), INFINITE);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(source), "new");
}

TEST_F(FileCommands, AnInstalledFileThatWasMovedAsideComesBackWhenAllElseFails)
{
    writeFile(target, "old");
    const UniqueFile inUse = lockFile(source);

    for (const auto& [flags, result] : {std::pair{CommandFlags::None, CommandResult::FileInUse},
                                        std::pair{CommandFlags::PerUser, CommandResult::Success}}) {
        EXPECT_EQ(MoveFileCommand(source, target, flags).execute(), result);
        EXPECT_EQ(readFile(target), "old");
    }
    EXPECT_TRUE(log.has(L"Copied destination file"));
    EXPECT_FALSE(tempFolderHoldsADisplacedFile());
}

TEST_F(FileCommands, AFileThatCanOnlyBeMovedAsideIsReplaced)
{
    {
        const UniqueFile reader = openForReading(writeFile(target, "old"), FILE_SHARE_READ | FILE_SHARE_DELETE);
        EXPECT_EQ(MoveFileCommand(source, target, CommandFlags::NoPermissionChanges).execute(), CommandResult::Success);
    }
    EXPECT_EQ(clock.pauses(), wholeLadder);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(tempFolderHoldsADisplacedFile());
}

TEST_F(FileCommands, ASourceThatCannotBeMovedIsCopiedInTheEnd)
{
    const UniqueFile scanner = openForReading(source, FILE_SHARE_READ | FILE_SHARE_WRITE);
    makeFolder(root / L"to");

    EXPECT_EQ(MoveFileCommand(source, target, CommandFlags::None).execute(), CommandResult::Success);
    EXPECT_EQ(readFile(target), "new");
}

TEST_F(FileCommands, AFileWhereAFolderMustBeMakesTheTargetUnusable)
{
    const std::wstring obstacle = writeFile(root / L"to");

    EXPECT_EQ(MoveFileCommand(source, target, {}).execute(), CommandResult::TargetUnusable);
    EXPECT_EQ(MoveDirectoryCommand(root / L"from", target, {}).execute(), CommandResult::TargetUnusable);

    const auto reasonOf = [](JVCommand&& command) {
        EXPECT_EQ(command.execute(), CommandResult::TargetUnusable);
        return command.getErrorDetails().processInfo;
    };
    EXPECT_EQ(reasonOf(MoveDirectoryCommand(root / L"from", obstacle, {})),
              L"MoveDirectory: Destination path already exists");
    EXPECT_EQ(reasonOf(CreateDirectoryCommand(obstacle, {})), L"Path already exists, but is not a directory");
    EXPECT_EQ(reasonOf(CreateDirectoryCommand(target, {})), L"Parent path already exists, but is not a directory");
    EXPECT_EQ(CreateDirectoryCommand(root / L"from", {}).execute(), CommandResult::Success);
    EXPECT_EQ(readFile(source), "new");
}

TEST_F(FileCommands, AFolderMergesIntoOneThatExistsAndGoesOnlyWhenTheMergeIsComplete)
{
    writeFile(target, "old");
    writeFile(root / L"to\\other", "theirs");
    {
        const UniqueFile inUse = lockFile(target);
        EXPECT_EQ(MoveDirectoryCommand(root / L"from", root / L"to", {}).execute(), CommandResult::TargetUnusable);
    }
    EXPECT_EQ(readFile(source), "new");

    EXPECT_EQ(MoveDirectoryCommand(root / L"from", root / L"to", {}).execute(), CommandResult::Success);
    EXPECT_EQ(readTree(root / L"to"), (FileTree{{L"file", "new"}, {L"other", "theirs"}}));
    EXPECT_FALSE(exists(root / L"from"));

    // A source that holds the target stays, or the merge would be lost with it.
    makeFolder(root / L"to\\inner");
    EXPECT_EQ(MoveDirectoryCommand(root / L"to", root / L"to\\inner", {}).execute(), CommandResult::Success);
    EXPECT_EQ(readFile(root / L"to\\inner\\file"), "new");
}

TEST_F(FileCommands, ACopyIntoAUsersFolderTakesTheSourceAwayAsAMoveWould)
{
    makeFolder(root / L"to");
    for (const bool isFolder : {false, true}) {
        writeFile(source, "new");
        const std::wstring from = isFolder ? root / L"from" : source;
        const std::wstring to = isFolder ? root / L"copied" : target;
        EXPECT_EQ(isFolder ? MoveDirectoryCommand(from, to, CommandFlags::PerUser).execute()
                           : MoveFileCommand(from, to, CommandFlags::PerUser).execute(),
                  CommandResult::Success);
        EXPECT_FALSE(exists(from)) << isFolder;
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readTree(root / L"copied"), (FileTree{{L"file", "new"}}));
}

TEST_F(FileCommands, ATargetFolderThatTurnsUpBetweenAttemptsIsNotTakenForTheFinishedMove)
{
    struct MeddlingClock : Clock {
        bool elapse(std::chrono::milliseconds, const Event*) override
        {
            removeTree(obstacle);
            makeFolder(obstacle + L"\\folder");
            return true;
        }
        std::wstring obstacle;
    } meddler;
    meddler.obstacle = writeFile(root / L"to");

    Clock::replace(&meddler);
    EXPECT_EQ(MoveDirectoryCommand(root / L"from", root / L"to\\folder", {}).execute(), CommandResult::Success);
    Clock::replace(&clock);

    EXPECT_EQ(readTree(root / L"to"), (FileTree{{L"folder\\file", "new"}}));
}

TEST_F(FileCommands, AMoveAtRestartIsOnlyNoted)
{
    EXPECT_EQ(MoveFileCommand(source, target, CommandFlags::MoveAtRestart).execute(), CommandResult::Success);
    EXPECT_FALSE(exists(target));
    EXPECT_THAT(readRegistry(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager"),
                Contains(Key(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenameOperations")));
}

TEST_F(FileCommands, ACopyFailsOnlyWhenNoEarlierFileServes)
{
    writeFile(target, "old");
    const struct {
        CommandFlags flags;
        bool targetExisted;
        bool isLocked;
        CommandResult result;
        std::string_view content;
    } cases[] = {
        {CommandFlags::None, true, false, CommandResult::Success, "old"},
        {CommandFlags::None, false, false, CommandResult::CopyFailed, "old"},
        {CommandFlags::Overwrite, false, true, CommandResult::FileInUse, "old"},
        {CommandFlags::Overwrite | CommandFlags::CopyThroughTemp, false, false, CommandResult::Success, "old"},
        {CommandFlags::Overwrite, true, false, CommandResult::Success, "new"},
    };
    for (const auto& [flags, targetExisted, isLocked, result, content] : cases) {
        UniqueFile lock = isLocked ? lockFile(target) : UniqueFile();
        EXPECT_EQ(CopyFileCommand(source, target, flags, targetExisted).execute(), result);
        lock.reset();
        EXPECT_EQ(readFile(target), content);
    }
}

TEST_F(FileCommands, ACopyIsUndoneUnlessItIsPermanentAndKeepsItsPreferenceMark)
{
    writeFile(target, "old");
    const std::pair<CommandFlags, std::wstring> cases[] = {
        {CommandFlags::Overwrite, concat(L"<DeleteFile target=\"", target, L"\"/>")},
        {CommandFlags::UserPreference, concat(L"<DeleteFile target=\"", target, L"\" isUserPreferences=\"true\"/>")},
        {CommandFlags::Permanent | CommandFlags::UserPreference, L""},
    };
    for (const auto& [flags, record] : cases) {
        CopyFileCommand copy(source, target, flags, true);
        EXPECT_EQ(copy.execute(), CommandResult::Success);
        EXPECT_EQ(copy.getUninstallXml(), record);
        EXPECT_EQ(BlindCopyCommand(source, target, flags).getUninstallXml(), record);
    }
}

TEST_F(FileCommands, TouchRenewsOnlyAFile)
{
    const FILETIME longAgo{0, 0x01C00000};
    SetFileTime(lockFile(source).get(), nullptr, &longAgo, &longAgo);

    EXPECT_EQ(TouchCommand(source).execute(), CommandResult::Success);
    FILETIME written{};
    GetFileTime(lockFile(source).get(), nullptr, nullptr, &written);
    EXPECT_GT(written.dwHighDateTime, longAgo.dwHighDateTime);

    EXPECT_EQ(TouchCommand(root / L"from").execute(), CommandResult::TouchFailed);
    EXPECT_EQ(TouchCommand(target).execute(), CommandResult::TouchFailed);
}

} // namespace
