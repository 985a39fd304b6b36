/*
 * Makes, opens and refuses work folders on real drives under Wine, and checks who may use them. A
 * typical test sets up folders, files and links that belong to somebody else, records their
 * content and security, calls the library and compares the records afterwards. A folder called
 * witness stands behind the links, so that a link that was followed would show there. The fixture
 * puts back the temporary folder's variables and clears the folder in the root of C:, since both
 * outlive a single test.
 */
#include "core/FileIO.h"
#include "platform/fs/PrivateFolders.h"
#include "platform/fs/TempFiles.h"
#include "support/DriveWithoutLists.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

// One fixed name for the whole drive, which the fixture deletes around each test, so two runs at
// the same time would take it from each other.
const std::wstring kDriveTemp = L"C:\\zervaTemp";
const std::wstring kInstallFolder = L"C:\\Apps\\Product";

/// Wine keeps of a folder's list only what its Unix mode holds, and a folder made without a list grants every user
/// the right to read it. So that is what a folder of others' shows there, where the library's own grants nothing.
auto grantsOthersNothing()
{
    // In the text form of an access list an entry ends with the account it is for: WD is everyone,
    // BU the built-in users, AU the authenticated users. An entry such as (A;;FA;;;WD) therefore
    // fails the first matcher.
    return AllOf(Not(HasSubstr(L";;;WD)")), Not(HasSubstr(L";;;BU)")), Not(HasSubstr(L";;;AU)")));
}

DWORD attributesOf(const std::wstring& path)
{
    // A missing path gives INVALID_FILE_ATTRIBUTES, in which every bit is set, so the test of a
    // single bit says something only about a path that exists.
    return GetFileAttributesW(path.c_str());
}

bool isGuidName(const std::wstring& path)
{
    // Looks at the last part of the path alone, which must be a GUID in braces with capital
    // hexadecimal digits; the leading backslash keeps out a name that merely ends with one.
    static const std::wregex kGuid(LR"(\\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$)");
    return std::regex_search(path, kGuid);
}

class PrivateFolders : public testing::Test {
protected:
    // Cleared here as well as in the destructor, since a run that was broken off leaves its folder
    // behind.
    PrivateFolders() { clearDriveTemp(); }
    ~PrivateFolders() override
    {
        setTempFolder(temp_);
        clearDriveTemp();
    }

    static void clearDriveTemp()
    {
        // A test may have put a link under this name. The link itself goes first, so that
        // removeTree is not led into the folder behind it. The comparison with
        // INVALID_FILE_ATTRIBUTES is needed because a missing folder would otherwise look like a
        // link.
        if (const DWORD attributes = GetFileAttributesW(kDriveTemp.c_str());
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            test::removeFolderLink(kDriveTemp);
        test::removeTree(kDriveTemp);
    }

    /// The system's own programs take it from these two.
    static void setTempFolder(const std::wstring& folder)
    {
        for (const wchar_t* name : {L"TMP", L"TEMP"})
            SetEnvironmentVariableW(name, folder.c_str());
    }

    test::TempFolder folder_;
    // Read before the body of a test can change the variables, so that the destructor has the
    // former value to put back.
    const std::wstring temp_ = *getTempFolder();
};

} // namespace

TEST_F(PrivateFolders, GrantOtherUsersNothingFromTheMomentTheyExist)
{
    const std::wstring plain = test::makeFolder(folder_ / L"plain");
    // A plain folder must show access for others here; if it did not, the checks of
    // grantsOthersNothing below would pass without proving anything.
    ASSERT_THAT(test::securityOf(plain), Not(grantsOthersNothing())) << "Wine shows no difference";

    const std::optional<PrivateFolder> work = makeWorkFolder(folder_.path());
    ASSERT_TRUE(work);
    EXPECT_THAT(work->path(), AllOf(StartsWith(folder_ / L"ETR"), EndsWith(L".tmp")));
    EXPECT_THAT(test::securityOf(work->path()), grantsOthersNothing());

    // The install folder need not exist: what counts for the expected result is its drive, so
    // C:\Apps\Product leads to C:\zervaTemp.
    const std::optional<PrivateFolder> driveTemp = openDriveTempFolder(kInstallFolder);
    ASSERT_TRUE(driveTemp);
    EXPECT_EQ(driveTemp->path(), kDriveTemp);
    EXPECT_THAT(test::securityOf(kDriveTemp), grantsOthersNothing());
    EXPECT_TRUE(attributesOf(kDriveTemp) & FILE_ATTRIBUTE_HIDDEN);
    // Asked for while driveTemp still holds the folder, so a second holder must be let in too.
    EXPECT_TRUE(openDriveTempFolder(kInstallFolder)) << "its own folder is used again";
}

TEST_F(PrivateFolders, NeverTakeANameThatIsTaken)
{
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    test::writeFile(folder_ / L"theirs\\file", "theirs");
    test::writeFile(folder_ / L"file", "a file");
    test::makeFolderLink(folder_ / L"link", witness);
    const test::FileTree before = test::readTree(folder_.path());
    const std::wstring witnessSecurity = test::securityOf(witness);

    for (const std::wstring taken : {L"theirs", L"link", L"file"}) {
        SCOPED_TRACE(taken);
        std::vector<std::wstring> told;
        std::vector<std::wstring> notMade;
        // Shows the order of the calls. For "theirs", attempt 0 names the taken folder:
        // beforeMaking hears of it, the making fails and notMade hears of it. Attempt 1 gives "new
        // theirs", which beforeMaking hears of and which is then made. So told has two paths and
        // notMade one.
        const WorkFolderNaming naming{
            .beforeMaking = [&](const std::wstring& path) { told.push_back(path); },
            .notMade = [&](const std::wstring& path) { notMade.push_back(path); },
            .nameOf = [&](int attempt) { return attempt == 0 ? taken : L"new " + taken; },
        };
        const std::optional<PrivateFolder> work = makeWorkFolder(folder_.path(), naming);
        ASSERT_TRUE(work);
        EXPECT_EQ(work->path(), folder_ / (L"new " + taken));
        EXPECT_THAT(told, testing::ElementsAre(folder_ / taken, work->path()));
        EXPECT_THAT(notMade, testing::ElementsAre(folder_ / taken)) << "its record would name another's folder";

        EXPECT_FALSE(createPrivateFolder(folder_ / taken));
        // The code is the same whether a folder, a link or a file has the name, and it must be
        // read before another call can replace it.
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    }
    EXPECT_EQ(test::readTree(folder_.path()), before);
    EXPECT_EQ(test::securityOf(witness), witnessSecurity);

    int attempts = 0;
    // A naming that gives the same taken name each time must end in failure after some attempts
    // and not go on for ever.
    EXPECT_FALSE(makeWorkFolder(folder_.path(), {.nameOf = [&](int) {
                                    ++attempts;
                                    return L"theirs";
                                }}));
    EXPECT_GT(attempts, 1);
}

TEST_F(PrivateFolders, NamesThatCannotBeGuessedFollowWhereTheUsualOnesAreTaken)
{
    std::vector<std::wstring> names;
    const std::optional<PrivateFolder> work =
        makeWorkFolder(folder_.path(), {.beforeMaking = [&](const std::wstring& path) {
                           // The callback runs between the choice of a name and its making, so a
                           // folder made here takes the name at the last moment. The path is added
                           // before the size is compared, so the first 19 names are taken and the
                           // 20th is the first that stays free.
                           names.push_back(path);
                           if (names.size() < 20)
                               test::makeFolder(path);
                       }});
    ASSERT_TRUE(work);
    EXPECT_THAT(names.front(), StartsWith(folder_ / L"ETR"));
    EXPECT_THAT(work->path(), StartsWith(folder_ / L"{"));
}

TEST_F(PrivateFolders, LeaveAFolderThatOthersCouldSteerAsItIs)
{
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    const std::wstring open = test::makeFolder(folder_ / L"open");
    // Wine derives the access list from the Unix mode, so 777 gives a folder that everybody may
    // change.
    test::setHostMode(open, L"777");
    ASSERT_THAT(test::securityOf(open), Not(grantsOthersNothing())) << "Wine shows no difference";
    test::makeFolderLink(folder_ / L"link", witness);
    test::makeFolderLink(folder_ / L"link to open", open);
    test::writeFile(folder_ / L"file", "a file");
    const test::FileTree before = test::readTree(folder_.path());

    for (const std::wstring name : {L"link", L"link to open", L"open", L"file"}) {
        SCOPED_TRACE(name);
        const std::wstring path = folder_ / name;
        // Security and attributes are read through the same name before and after, because a
        // refusal must neither tighten the list nor hide the folder.
        const std::wstring security = test::securityOf(path);
        const DWORD attributes = attributesOf(path);
        EXPECT_FALSE(openPrivateFolder(path));
        EXPECT_EQ(test::securityOf(path), security);
        EXPECT_EQ(attributesOf(path), attributes);
    }

    test::makeFolderLink(kDriveTemp, witness);
    EXPECT_FALSE(openDriveTempFolder(kInstallFolder));
    EXPECT_EQ(test::readTree(folder_.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(witness));
    // openDriveTempFolder hides the folder it accepts, so this attribute on the witness would show
    // that the link was followed.
    EXPECT_EQ(attributesOf(witness) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

TEST_F(PrivateFolders, TakeTheOwnerAndTheAccessListOfAnotherFolderThroughTheirHandle)
{
    const std::wstring source = test::makeFolder(folder_ / L"source");
    const std::optional<PrivateFolder> work = makeWorkFolder(folder_.path());
    ASSERT_TRUE(work);
    // The two lists must differ at first, or their equality after the call would prove nothing.
    ASSERT_NE(test::securityOf(work->path()), test::securityOf(source));

    EXPECT_EQ(work->takeSecurityOf(source), AccessListCopy::Done);
    EXPECT_EQ(test::securityOf(work->path()), test::securityOf(source));
    EXPECT_EQ(work->takeSecurityOf(folder_ / L"missing"), AccessListCopy::ReadFailed);

    // Windows lets nobody rename a folder that is held so; Wine does, which shows that the name is not used.
    const std::optional<PrivateFolder> other = makeWorkFolder(folder_.path());
    ASSERT_TRUE(other);
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    // Mode 700 gives the witness a list unlike the source's, so that a list written to the wrong
    // folder can be seen.
    test::setHostMode(witness, L"700");
    const std::wstring witnessSecurity = test::securityOf(witness);
    ASSERT_NE(witnessSecurity, test::securityOf(source));
    ASSERT_TRUE(MoveFileW(other->path().c_str(), (folder_ / L"moved").c_str()));
    // The old name now leads to the witness, while the handle in other still belongs to the folder
    // called moved. A list set by path would land on the witness; set through the handle it
    // reaches moved.
    test::makeFolderLink(other->path(), witness);

    EXPECT_EQ(other->takeSecurityOf(source), AccessListCopy::Done);
    EXPECT_EQ(test::securityOf(witness), witnessSecurity);
    EXPECT_EQ(test::securityOf(folder_ / L"moved"), test::securityOf(source));
}

TEST_F(PrivateFolders, OnADriveThatKeepsNoAccessListsMakeOnlyUnlistedFoldersUnderNamesThatNobodyCouldTake)
{
    const test::DriveWithoutLists drive;
    EXPECT_TRUE(keepsAccessLists(folder_.path()));
    EXPECT_FALSE(keepsAccessLists(drive.root()));

    // Every folder there lets everybody do anything, so none can be private, and none that was made for that stays.
    EXPECT_FALSE(createPrivateFolder(drive / L"private"));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_FALSE(makeWorkFolder(drive.root()));
    EXPECT_FALSE(openDriveTempFolder(drive.root()));
    EXPECT_THAT(test::namesIn(drive.root()), IsEmpty());

    EXPECT_FALSE(makeUnlistedWorkFolder(folder_.path())) << "a drive that keeps lists holds private folders alone";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_SUPPORTED});

    // A name that somebody took is passed over even when it is a GUID.
    std::vector<std::wstring> told;
    std::vector<std::wstring> notMade;
    const std::optional<PrivateFolder> unlisted =
        makeUnlistedWorkFolder(drive.root(), {.beforeMaking =
                                                  [&](const std::wstring& path) {
                                                      // During the first attempt told has one entry, so
                                                      // only that name is taken, by a folder with a file
                                                      // in it. The second attempt must bring another name
                                                      // and leave the file alone.
                                                      told.push_back(path);
                                                      if (told.size() == 1)
                                                          test::writeFile(path + L"\\theirs", "theirs");
                                                  },
                                              .notMade = [&](const std::wstring& path) { notMade.push_back(path); },
                                              .nameOf = [](int) { return std::wstring(L"ETR0001.tmp"); }});
    ASSERT_TRUE(unlisted);
    ASSERT_EQ(told.size(), 2U);
    EXPECT_THAT(notMade, ElementsAre(told.front()));
    EXPECT_EQ(unlisted->path(), told.back());
    // The name that nameOf offers, ETR0001.tmp, must not be used here: it could be foreseen, and
    // on this drive no list would keep others out of the folder.
    EXPECT_TRUE(isGuidName(unlisted->path())) << testing::PrintToString(unlisted->path());
    EXPECT_EQ(test::readFile(told.front() + L"\\theirs"), "theirs");
    EXPECT_TRUE(test::namesIn(unlisted->path()).empty());

    // What a later run may take for a folder of ours: there only an unlisted one.
    EXPECT_TRUE(openWorkFolder(unlisted->path()));
    EXPECT_FALSE(openPrivateFolder(unlisted->path()));
    // Each of the four names fails for a reason of its own: a GUID that is a link, a GUID that is
    // a file, a real folder whose name is no GUID, and a name that does not exist.
    const std::wstring guid = L"{0F0F0F0F-1234-5678-9ABC-DEF012345678}";
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    test::makeFolderLink(drive / guid, witness);
    test::writeFile(drive / L"{1F0F0F0F-1234-5678-9ABC-DEF012345678}", "a file");
    test::makeFolder(drive / L"ETR0002.tmp");
    for (const std::wstring& name : {guid, std::wstring(L"{1F0F0F0F-1234-5678-9ABC-DEF012345678}"),
                                     std::wstring(L"ETR0002.tmp"), std::wstring(L"missing")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(openWorkFolder(drive / name));
    }
    EXPECT_FALSE(createWorkFolder(drive / L"ETR0003.tmp"));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_NAME});
    EXPECT_FALSE(createWorkFolder(drive / guid));
    EXPECT_TRUE(std::filesystem::is_empty(witness));
    // The counterpart to the refusals above: a free GUID name on the same drive is accepted.
    EXPECT_TRUE(createWorkFolder(drive / L"{2F0F0F0F-1234-5678-9ABC-DEF012345678}"));
    test::removeFolderLink(drive / guid);

    // Where the drive keeps lists, what openPrivateFolder accepts and nothing else.
    const std::optional<PrivateFolder> listed = createWorkFolder(folder_ / L"{3F0F0F0F-1234-5678-9ABC-DEF012345678}");
    ASSERT_TRUE(listed);
    EXPECT_THAT(test::securityOf(listed->path()), grantsOthersNothing());
    EXPECT_TRUE(openWorkFolder(listed->path()));
    // Where lists are kept, a GUID as the name is not enough; this folder is refused for the
    // access it gives to others.
    const std::wstring open = test::makeFolder(folder_ / L"{4F0F0F0F-1234-5678-9ABC-DEF012345678}");
    test::setHostMode(open, L"777");
    EXPECT_FALSE(openWorkFolder(open));
}

TEST_F(PrivateFolders, AMissingTemporaryFolderIsMadeAsBeforeOrNamedInTheLog)
{
    const test::LogCapture log;
    // Two levels are missing, so the parent has to be made as well.
    const std::wstring missing = folder_ / L"gone\\Temp";
    setTempFolder(missing);
    const std::optional<std::wstring> work = makeTempWorkFolder();
    ASSERT_TRUE(work);
    EXPECT_THAT(*work, StartsWith(missing + L"\\ETR"));
    EXPECT_THAT(test::securityOf(*work), grantsOthersNothing());
    // Only the work folder is private. The temporary folder above it gets ordinary access,
    // compared here with a folder made in the plain way.
    EXPECT_EQ(test::securityOf(missing), test::securityOf(test::makeFolder(folder_ / L"made by name")))
        << "it has the access that its parent gives";

    // No folder can be made below a file, so this temporary folder is sure to fail.
    const std::wstring underAFile = test::writeFile(folder_ / L"file") + L"\\Temp";
    setTempFolder(underAFile);
    const test::FileTree before = test::readTree(folder_.path());
    EXPECT_FALSE(makeWorkFolderInTemp());
    const std::optional<test::LogLine> line = log.find(L"Failed to create the temporary folder");
    ASSERT_TRUE(line);
    EXPECT_THAT(line->text, HasSubstr(underAFile + L". Error: "));
    EXPECT_EQ(test::readTree(folder_.path()), before);
}

TEST_F(PrivateFolders, AWorkFolderForATemporaryFolderOnADriveThatKeepsNoAccessListsIsPrivateWhereItCanBe)
{
    const test::LogCapture log;
    const test::DriveWithoutLists drive;
    setTempFolder(drive / L"tmp");

    std::optional<PrivateFolder> work = makeWorkFolderInTemp();
    ASSERT_TRUE(work);
    EXPECT_THAT(work->path(), StartsWith(kDriveTemp + L"\\ETR"));
    EXPECT_THAT(test::securityOf(work->path()), grantsOthersNothing());
    EXPECT_TRUE(log.has(L"The drive of " + drive / L"tmp keeps no access lists"));
    const std::wstring path = work->path();
    // The order counts: the handle is let go, then the work folder is removed, and only then the
    // folder above it, which can go once it is empty. The path was copied before because work no
    // longer has it.
    work.reset();
    ASSERT_TRUE(RemoveDirectoryW(path.c_str()));
    removeDriveTempFolderAbove(path);
    EXPECT_FALSE(test::exists(kDriveTemp));

    // Where the system drive's is somebody else's, the most that the drive allows.
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    // With the name in the root of C: leading elsewhere, the call falls back to the temporary
    // folder itself, under a GUID name because that drive keeps no lists.
    test::makeFolderLink(kDriveTemp, witness);
    work = makeWorkFolderInTemp();
    ASSERT_TRUE(work);
    EXPECT_THAT(work->path(), StartsWith(drive / L"tmp\\{"));
    EXPECT_TRUE(openWorkFolder(work->path()));
    EXPECT_TRUE(std::filesystem::is_empty(witness));
    EXPECT_THAT(test::namesIn(drive.root()), ElementsAre(L"tmp")) << "no zervaTemp there";
}
