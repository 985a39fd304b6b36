#include "catalogue/run/RunNote.h"

#include <gmock/gmock.h>

/// A name is noted before its folder is made. One that turned out to be taken must not stay noted, or the next run that
/// finishes the note would take that folder for the run's own.
TEST(RunNote, ForgetsAWorkFolderWhoseNameWasTaken)
{
    RunNote note(WorkflowType::Install, false, {{.build = {L"NOTED", L"1.0", L"win64"}}});
    note.addWorkFolder(L"C:\\zervaTemp\\ETR0001.tmp");
    note.addWorkFolder(L"C:\\zervaTemp\\ETR0002.tmp");
    note.removeWorkFolder(L"C:\\zervaTemp\\ETR0001.tmp");

    const std::vector<std::unique_ptr<RunNote>> found = RunNote::findNaming(std::vector<std::wstring>{L"NOTED"});
    ASSERT_EQ(found.size(), 1U);
    EXPECT_THAT(found.front()->workFolders(), testing::ElementsAre(L"C:\\zervaTemp\\ETR0002.tmp"));
    note.remove();
}
