#include "core/FileIO.h"
#include "platform/fs/PrivateFolders.h"
#include "platform/fs/TempFiles.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

const std::wstring kDriveTemp = L"C:\\zervaTemp";
const std::wstring kInstallFolder = L"C:\\Apps\\Product";

/// Wine keeps of a folder's list only what its Unix mode holds, and a folder made without a list grants every user
/// the right to read it. So that is what a folder of others' shows there, where the library's own grants nothing.
auto grantsOthersNothing()
{
    return AllOf(Not(HasSubstr(L";;;WD)")), Not(HasSubstr(L";;;BU)")), Not(HasSubstr(L";;;AU)")));
}

DWORD attributesOf(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

class PrivateFolders : public testing::Test {
protected:
    PrivateFolders() { clearDriveTemp(); }
    ~PrivateFolders() override { clearDriveTemp(); }

    static void clearDriveTemp()
    {
        if (const DWORD attributes = GetFileAttributesW(kDriveTemp.c_str());
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            test::removeFolderLink(kDriveTemp);
        test::removeTree(kDriveTemp);
    }

    test::TempFolder folder_;
};

} // namespace

TEST_F(PrivateFolders, GrantOtherUsersNothingFromTheMomentTheyExist)
{
    const std::wstring plain = test::makeFolder(folder_ / L"plain");
    ASSERT_THAT(test::securityOf(plain), Not(grantsOthersNothing())) << "Wine shows no difference";

    const std::optional<PrivateFolder> work = makeWorkFolder(folder_.path());
    ASSERT_TRUE(work);
    EXPECT_THAT(work->path(), AllOf(StartsWith(folder_ / L"ETR"), EndsWith(L".tmp")));
    EXPECT_THAT(test::securityOf(work->path()), grantsOthersNothing());

    const std::optional<PrivateFolder> driveTemp = openDriveTempFolder(kInstallFolder);
    ASSERT_TRUE(driveTemp);
    EXPECT_EQ(driveTemp->path(), kDriveTemp);
    EXPECT_THAT(test::securityOf(kDriveTemp), grantsOthersNothing());
    EXPECT_TRUE(attributesOf(kDriveTemp) & FILE_ATTRIBUTE_HIDDEN);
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
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    }
    EXPECT_EQ(test::readTree(folder_.path()), before);
    EXPECT_EQ(test::securityOf(witness), witnessSecurity);

    int attempts = 0;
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
    test::setHostMode(open, L"777");
    ASSERT_THAT(test::securityOf(open), Not(grantsOthersNothing())) << "Wine shows no difference";
    test::makeFolderLink(folder_ / L"link", witness);
    test::makeFolderLink(folder_ / L"link to open", open);
    test::writeFile(folder_ / L"file", "a file");
    const test::FileTree before = test::readTree(folder_.path());

    for (const std::wstring name : {L"link", L"link to open", L"open", L"file"}) {
        SCOPED_TRACE(name);
        const std::wstring path = folder_ / name;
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
    EXPECT_EQ(attributesOf(witness) & FILE_ATTRIBUTE_HIDDEN, 0U);
}

TEST_F(PrivateFolders, TakeTheOwnerAndTheAccessListOfAnotherFolderThroughTheirHandle)
{
    const std::wstring source = test::makeFolder(folder_ / L"source");
    const std::optional<PrivateFolder> work = makeWorkFolder(folder_.path());
    ASSERT_TRUE(work);
    ASSERT_NE(test::securityOf(work->path()), test::securityOf(source));

    EXPECT_EQ(work->takeSecurityOf(source), AccessListCopy::Done);
    EXPECT_EQ(test::securityOf(work->path()), test::securityOf(source));
    EXPECT_EQ(work->takeSecurityOf(folder_ / L"missing"), AccessListCopy::ReadFailed);

    // Windows lets nobody rename a folder that is held so; Wine does, which shows that the name is not used.
    const std::optional<PrivateFolder> other = makeWorkFolder(folder_.path());
    ASSERT_TRUE(other);
    const std::wstring witness = test::makeFolder(folder_ / L"witness");
    test::setHostMode(witness, L"700");
    const std::wstring witnessSecurity = test::securityOf(witness);
    ASSERT_NE(witnessSecurity, test::securityOf(source));
    ASSERT_TRUE(MoveFileW(other->path().c_str(), (folder_ / L"moved").c_str()));
    test::makeFolderLink(other->path(), witness);

    EXPECT_EQ(other->takeSecurityOf(source), AccessListCopy::Done);
    EXPECT_EQ(test::securityOf(witness), witnessSecurity);
    EXPECT_EQ(test::securityOf(folder_ / L"moved"), test::securityOf(source));
}
