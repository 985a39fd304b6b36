#include "core/FileIO.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FolderWalk.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "support/Recorder.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

using enum FileOpFlags;
using test::FileTree;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

class RepairingFileOperations : public testing::Test {
protected:
    std::wstring write(std::wstring_view name, std::string_view bytes = "x") const
    {
        return test::writeFile(folder_ / name, bytes);
    }

    std::wstring writeReadOnly(std::wstring_view name, std::string_view bytes = "x") const
    {
        const std::wstring path = write(name, bytes);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        return path;
    }

    std::wstring folderWithMode(std::wstring_view name, std::wstring_view mode) const
    {
        test::setHostMode(test::makeFolder(folder_ / name), mode);
        return folder_ / name;
    }

    /// The same place under another root.
    std::wstring onOtherDrive(std::wstring_view name) const
    {
        const std::wstring hostFolder = replaceAll(test::hostPath(folder_.path()), L"dosdevices/c:", L"drive_c");
        return concat(L"Z:", toBackslashes(hostFolder), L"\\", name);
    }

    FileTree tree() const { return test::readTree(folder_.path()); }

    const test::TempFolder folder_;
};

} // namespace

TEST_F(RepairingFileOperations, AnExistingTargetFailsACopyAndCompletesAMove)
{
    const std::wstring source = write(L"source", "new");
    const std::wstring target = write(L"target", "old");

    EXPECT_FALSE(copyPath(source, target, RepairAccess));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_EXISTS});
    EXPECT_TRUE(moveFileEx(source, target, RepairAccess));
    EXPECT_EQ(tree(), (FileTree{{L"source", "new"}, {L"target", "old"}}));

    EXPECT_TRUE(copyPath(source, target, Overwrite));
    EXPECT_TRUE(moveFileEx(source, folder_ / L"a\\b\\moved", None));
    EXPECT_EQ(tree(), (FileTree{{L"a\\b\\moved", "new"}, {L"target", "new"}}));
}

TEST_F(RepairingFileOperations, RepairsDeniedAccessOnlyWhenAsked)
{
    using Operation = std::function<bool(const std::wstring& target, FileOpFlags flags)>;
    const std::pair<std::wstring, Operation> operations[] = {
        {L"copy", [&](auto target, auto flags) { return copyFileEx(write(L"source"), target, flags); }},
        {L"move", [&](auto target, auto flags) { return moveFileEx(write(L"source"), target, flags); }},
        {L"create", createDirectoryTree},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(toUTF8String(name));
        const std::wstring target = folderWithMode(name, L"555") + L"\\target";
        EXPECT_FALSE(operation(target, None));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
        EXPECT_TRUE(operation(target, RepairAccess));
        EXPECT_TRUE(test::exists(target));
    }
}

TEST_F(RepairingFileOperations, ReplacesAStubbornTargetAndLeavesNothingElse)
{
    const std::wstring source = write(L"source", "new");
    const std::wstring target = writeReadOnly(L"target", "old");
    UniqueFile reader = openForReading(target);

    EXPECT_FALSE(moveFileEx(source, target, Overwrite));
    EXPECT_TRUE(moveFileEx(source, target, Overwrite | RepairAccess));
    reader.reset();
    EXPECT_EQ(tree(), (FileTree{{L"target", "new"}}));
}

TEST_F(RepairingFileOperations, AMoveThatFailsAgainPutsTheOldTargetBack)
{
    const std::wstring source = write(L"stuck\\source", "new");
    const std::wstring target = writeReadOnly(L"target", "old");
    folderWithMode(L"stuck", L"555");

    EXPECT_FALSE(moveFileEx(source, target, Overwrite | RepairAccess));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(tree(), (FileTree{{L"stuck\\source", "new"}, {L"target", "old"}}));
    EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);

    // Relative paths name no root, so the two cannot be compared.
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
    EXPECT_FALSE(moveFileEx(L"stuck\\source", L"target", Overwrite | RepairAccess));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    SetCurrentDirectoryW(L"C:\\");
    EXPECT_EQ(tree(), (FileTree{{L"stuck\\source", "new"}, {L"target", "old"}}));
}

TEST_F(RepairingFileOperations, NeverMovesOverARunningProgramOrAFolder)
{
    const test::Recorder program({.stay = true});
    const std::wstring running = program.installAt(folder_ / L"app.exe");
    program.start(running);
    const std::wstring source = write(L"source");
    write(L"folder\\kept");
    const FileTree before = tree();

    EXPECT_FALSE(moveFileEx(source, running, Overwrite | RepairAccess));
    EXPECT_FALSE(moveFileEx(source, folder_ / L"folder", Overwrite | RepairAccess));
    EXPECT_TRUE(tree() == before);
    EXPECT_TRUE(isFileLocked(running));
    EXPECT_FALSE(isFileLocked(source));
    EXPECT_FALSE(isFileLocked(folder_ / L"missing"));
}

TEST_F(RepairingFileOperations, AMoveToAnotherDriveDeletesOnlyWhatItHasCopiedWhole)
{
    write(L"stuck\\source\\a", "1");
    UniqueFile held = openForReading(write(L"stuck\\source\\sub\\b", "2"), 0);
    folderWithMode(L"stuck", L"555");
    const std::wstring source = folder_ / L"stuck\\source";

    EXPECT_FALSE(moveFileEx(source, onOtherDrive(L"new\\deep\\target"), RepairAccess));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    held.reset();
    EXPECT_EQ(tree(), (FileTree{{L"stuck\\source\\a", "1"}, {L"stuck\\source\\sub\\b", "2"}}));
    EXPECT_FALSE(test::exists(folder_ / L"new"));

    EXPECT_TRUE(moveFileEx(source, onOtherDrive(L"target"), RepairAccess));
    EXPECT_EQ(tree(), (FileTree{{L"target\\a", "1"}, {L"target\\sub\\b", "2"}}));
}

TEST_F(RepairingFileOperations, CopiesATreeOrSaysWhyNot)
{
    write(L"source\\sub\\a", "new");
    write(L"target\\sub\\a", "old");
    write(L"target\\kept");
    test::makeFolderLink(folder_ / L"source\\sub\\loop", folder_ / L"source");
    EXPECT_TRUE(copyPath(folder_ / L"source", folder_ / L"target", None));
    EXPECT_EQ(test::readTree(folder_ / L"target"), (FileTree{{L"kept", "x"}, {L"sub\\a", "new"}}));

    EXPECT_TRUE(copyDirectoryTree(folder_ / L"missing", folder_ / L"made"));
    EXPECT_TRUE(test::exists(folder_ / L"made"));

    const std::wstring unlistable = folderWithMode(L"source\\secret", L"111");
    for (const std::wstring& source : {unlistable, folder_ / L"source"}) {
        EXPECT_FALSE(copyDirectoryTree(source, folder_ / L"target"));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    }
}

TEST_F(RepairingFileOperations, CreatingIsTrueOnlyForANewFolder)
{
    EXPECT_TRUE(createDirectoryTree(folder_ / L"a\\b", None));
    EXPECT_FALSE(createDirectoryTree(folder_ / L"a\\b", None));
    EXPECT_TRUE(ensureDirectory(folder_ / L"a\\b"));
    EXPECT_FALSE(ensureDirectory(write(L"file")));

    EXPECT_TRUE(isDirectoryOrCreatable(folder_ / L"no\\such"));
    EXPECT_TRUE(isDirectoryOrCreatable(L"Q:\\no\\such"));
    EXPECT_FALSE(isDirectoryOrCreatable(folder_ / L"file"));
    EXPECT_FALSE(isDirectoryOrCreatable(folder_ / L"file\\no\\such"));
}

TEST_F(RepairingFileOperations, DeletesReadOnlyFilesOnlyWhenAsked)
{
    writeReadOnly(L"doomed\\sub\\file");
    EXPECT_FALSE(deleteDirectoryTree(folder_ / L"doomed", None));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DIR_NOT_EMPTY});
    EXPECT_TRUE(deleteDirectoryTree(folder_ / L"doomed\\", ResetAttributes));
    EXPECT_FALSE(test::exists(folder_ / L"doomed"));
}

TEST_F(RepairingFileOperations, DeletingNeverReachesThroughALinkOrIntoTheCurrentFolder)
{
    const std::wstring precious = write(L"outside\\precious");
    test::makeFolderLink(folder_ / L"doomed\\link", folder_ / L"outside");
    ASSERT_TRUE(SetCurrentDirectoryW((folder_ / L"outside").c_str()));

    for (const std::wstring& path : {folder_ / L"doomed\\link\\", folder_ / L"doomed", std::wstring()}) {
        deleteDirectoryTree(path, RepairAccess);
        EXPECT_TRUE(test::exists(precious)) << toUTF8String(path);
    }
    EXPECT_FALSE(deleteDirectoryTree(L"", RepairAccess));
    SetCurrentDirectoryW(L"C:\\");
}

TEST_F(RepairingFileOperations, DeletingRefusesARootHoweverItIsSpelt)
{
    const std::wstring precious = write(L"sub\\precious");
    const std::wstring drive = replaceAll(test::hostPath(L"C:\\"), L"/c:/", L"/r:");
    test::startHostProgram(L"/bin/ln", concat(L"-s \"", test::hostPath(folder_.path()), L"\" \"", drive, L'"'));
    ASSERT_TRUE(test::eventually([] { return test::exists(L"R:\\sub\\precious"); }));

    for (const wchar_t* root : {L"R:", L"R:/", L"R:\\.", L"R:\\sub\\..", L"\\\\?\\R:\\"}) {
        EXPECT_FALSE(deleteDirectoryTree(root, RepairAccess));
        ASSERT_TRUE(test::exists(precious)) << root;
    }
}

TEST_F(RepairingFileOperations, RemovesJunkOnlyFromANearlyEmptyFolder)
{
    using Names = std::set<std::wstring>;
    const std::pair<Names, Names> cases[] = {
        {{L"Thumbs.db", L".DS_Store", L"DESKTOP.INI"}, {}},
        {{L"Thumbs.db", L"desktop.ini", L"letter"}, {L"desktop.ini", L"letter"}},
        {{L"THUMBS.DB"}, {L"THUMBS.DB"}},
        {{L"Thumbs.db", L"a", L"b", L"c"}, {L"Thumbs.db", L"a", L"b", L"c"}},
    };
    for (const auto& [before, after] : cases) {
        for (const std::wstring& name : before)
            writeReadOnly(name);
        EXPECT_TRUE(removeJunkFiles(folder_.path()));

        Names left;
        for (const auto& [name, bytes] : tree()) {
            left.insert(name);
            test::removeTree(folder_ / name);
        }
        EXPECT_EQ(left, after);
    }
}

TEST_F(RepairingFileOperations, WalksAsTheVisitorSays)
{
    write(L"a\\b\\file");
    test::makeFolderLink(folder_ / L"a\\b\\loop", folder_ / L"a");
    const auto walk = [&](WalkDepth depth, std::wstring_view at, VisitResult answer) {
        std::vector<std::wstring> visits;
        const auto visit = [&](const std::wstring& path, VisitKind kind) {
            const wchar_t* mark = kind == VisitKind::File     ? L""
                                  : kind == VisitKind::Folder ? L">"
                                  : kind == VisitKind::Link   ? L"~"
                                                              : L"<";
            visits.push_back(mark + path.substr(folder_.path().size()));
            return visits.back() == at ? answer : VisitResult::Continue;
        };
        EXPECT_EQ(findFilesRecursive(folder_.path(), visit, depth) == VisitResult::Stop, answer == VisitResult::Stop);
        return visits;
    };

    EXPECT_THAT(walk(WalkDepth::OwnEntries, L"", VisitResult::Continue), ElementsAre(L">\\a", L"<"));
    EXPECT_THAT(walk(WalkDepth::Recursive, L"", VisitResult::Continue),
                ElementsAre(L">\\a", L">\\a\\b", L"\\a\\b\\file", L"~\\a\\b\\loop", L"<\\a\\b", L"<\\a", L"<"));
    EXPECT_THAT(walk(WalkDepth::Recursive, L">\\a\\b", VisitResult::SkipFolder),
                ElementsAre(L">\\a", L">\\a\\b", L"<\\a", L"<"));
    EXPECT_THAT(walk(WalkDepth::Recursive, L">\\a\\b", VisitResult::Stop), ElementsAre(L">\\a", L">\\a\\b"));
    EXPECT_THAT(*listFolderEntries(folder_ / L"a\\b\\"),
                UnorderedElementsAre(folder_ / L"a\\b\\file", folder_ / L"a\\b\\loop"));
}

TEST_F(RepairingFileOperations, UsesTheTemporaryFolder)
{
    const std::wstring temp = *getTempFolder();
    const std::wstring file = write(L"font.ttf", "glyphs");
    EXPECT_EQ(copyFileToTemp(file), temp + L"\\font.ttf");
    EXPECT_EQ(moveFileToTemp(folder_.path()), std::nullopt);

    const std::wstring moved = moveFileToTemp(file).value();
    EXPECT_TRUE(moved.starts_with(temp + L"\\zervatmp"));
    EXPECT_EQ(test::readFile(moved), "glyphs");
    EXPECT_FALSE(test::exists(file));

    EXPECT_NE(makeUniqueTempName(folder_.path()), makeUniqueTempName(folder_.path()));
    EXPECT_EQ(makeUniqueTempName(moved), std::nullopt);

    const std::wstring workFolder = makeTempWorkFolder().value();
    EXPECT_TRUE(workFolder.starts_with(temp + L"\\ETR"));
    EXPECT_TRUE(RemoveDirectoryW(workFolder.c_str()));
    EXPECT_EQ(tree(), FileTree());
}

TEST_F(RepairingFileOperations, ThreadsNeverShareATemporaryName)
{
    constexpr int kThreads = 8;
    constexpr int kNamesEach = 1000;
    std::vector<std::wstring> names[kThreads];
    {
        Thread threads[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            threads[i] = startThread([&, i] {
                for (int n = 0; n < kNamesEach; ++n)
                    names[i].push_back(makeUniqueTempName(folder_.path()).value_or(L""));
            });
        }
    }
    std::set<std::wstring> distinct;
    for (const auto& list : names)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * kNamesEach});
}

TEST_F(RepairingFileOperations, RemovesTheDrivesWorkFolderOnlyWhenEmpty)
{
    const std::wstring leftover = test::writeFile(L"C:\\zervaTemp\\leftover");
    removeDriveTempFolder(folder_.path());
    EXPECT_TRUE(DeleteFileW(leftover.c_str()));
    removeDriveTempFolder(L"");
    EXPECT_TRUE(test::exists(L"C:\\zervaTemp"));
    removeDriveTempFolder(folder_.path());
    EXPECT_FALSE(test::exists(L"C:\\zervaTemp"));

    // An empty folder that somebody else may change is theirs.
    test::setHostMode(test::makeFolder(L"C:\\zervaTemp"), L"777");
    removeDriveTempFolder(folder_.path());
    EXPECT_TRUE(test::exists(L"C:\\zervaTemp"));
    test::removeTree(L"C:\\zervaTemp");
}
