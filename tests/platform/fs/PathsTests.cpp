/*
 * Feeds the path helpers fixed inputs and compares the results as values. The relative cases
 * depend on the process's current folder, which the first test moves to a temporary folder and
 * then to the root of C:. The last test checks the texts made from Windows error codes.
 */
#include "platform/fs/Paths.h"
#include "platform/system/ErrorText.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

TEST(Paths, JoinsAndSplits)
{
    const test::TempFolder folder;
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));

    const std::pair<std::wstring, std::wstring> cases[] = {
        {appendPath(LR"(C:\a\)", L"b"), LR"(C:\a\b)"},
        {appendPath(L"C:\\a/", L"\\b"), LR"(C:\a\b)"},
        {appendPath(L"C:\\", L"b"), L"C:\\b"},
        {appendPath(L"C:\\a", L""), L"C:\\a"},
        {appendPath(L"", L"b"), folder / L"b"},
        {getFullPath(L"C:\\"), L"C:\\"},
        {getFullPath(LR"(C:\a\)"), L"C:\\a"},
        {getFullPath(LR"(\\server\share\a\)"), LR"(\\server\share\a)"},
        {getFullPath(L"a\\"), folder / L"a"},
        {getParentPath(LR"(C:\a\b.txt)"), L"C:\\a"},
        {getParentPath(LR"(C:\a\b\)"), L"C:\\a"},
        {getParentPath(L"C:\\a"), L"C:"},
        {getParentPath(L"b.txt"), L"b.txt"},
        {getContainingFolder(L"C:\\a"), L"C:\\"},
        {getContainingFolder(L"b.txt"), folder.path()},
        {removeTrailingSlash(L"/"), L"/"},
        {getModuleFolder() + L"\\x", test::builtFile(L"x")},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    EXPECT_FALSE(pathsDiffer(L"C:\\\u00C4", L"c:\\\u00E4"));
    EXPECT_TRUE(pathsDiffer(L"C:\\A", L"C:\\B"));
    // Windows removes no folder that is a process's current one, so the process leaves it before
    // the folder's object ends.
    SetCurrentDirectoryW(L"C:\\");
}

TEST(Paths, FindsRoots)
{
    EXPECT_EQ(RootPath(L"C:").getRoot(), L"C:\\");
    EXPECT_EQ(RootPath(L"D:\\a\\" + std::wstring(400, L'b')).getRoot(), L"D:\\");
    EXPECT_EQ(RootPath(LR"(\\server\share\a\b)").getRoot(), LR"(\\server\share\)");
    EXPECT_THROW(RootPath(L""), std::runtime_error);
    EXPECT_EQ(findRootPath(L"a\\b"), std::nullopt);

    EXPECT_TRUE(isRootPath(L"C:"));
    EXPECT_FALSE(isRootPath(L"C:\\a"));
    EXPECT_FALSE(isRootPath(L""));
}

TEST(Paths, JudgesAnInstallFolder)
{
    using enum PathErrorType;
    // A drive path may have 259 characters, MAX_PATH less the closing null: 3 + 256 passes, 3 +
    // 257 is too long. The share path has 315 and still passes.
    const std::pair<std::wstring, PathErrorType> cases[] = {
        {L"C:/Program Files (x86)/\u65E5\u672C", None},
        {L"C:\\a*", InvalidCharacter},
        {L"C:\\a|b", InvalidCharacter},
        {LR"(\\server\share\)" + std::wstring(300, L'x'), None},
        {L"C:\\" + std::wstring(256, L'x'), None},
        {L"C:\\" + std::wstring(257, L'x'), TooLong},
        {L"folder\\file", NoDrive},
        {L"", NoDrive},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(getPathErrorType(path), expected) << testing::PrintToString(path);
}

TEST(Paths, AnErrorTextIsSafeAsAFormatAndKeepsTheError)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::wstring text = win32ErrorText();
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(text.starts_with(L"Error 2 File not found") && !text.ends_with(L'\n'));
    // An explicit 0 is not taken as a request for the last error, which is still 2 here.
    EXPECT_EQ(win32ErrorText(0), L"Error 0 ");
    // The system's text for this code holds the insert %1, which a later use as a format would try
    // to fill.
    EXPECT_EQ(win32ErrorText(ERROR_BAD_EXE_FORMAT).find(L'%'), text.npos);
}
