#include "download/engine/EngineLog.h"
#include "download/engine/ZORLibraryReference.h"
#include "platform/system/OSUtils.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

class EngineLog : public testing::Test {
protected:
    EngineLog() { test::removeTree(temp_ + L"Quarrendel"); }
    ~EngineLog() override { test::removeTree(temp_ + L"Quarrendel"); }

    static void logOneLine()
    {
        const ZORLibraryReference library;
        engineLog().info(L"one line");
    }

    const std::wstring temp_ = OSUtils::GetTempFolderPath().value();
    const std::wstring folder_ = temp_ + L"Quarrendel\\Krq\\ZervaDownload";
};

} // namespace

TEST_F(EngineLog, FollowsNoLinkThatStandsInPlaceOfOneOfItsFolders)
{
    for (const std::wstring& link : {temp_ + L"Quarrendel", temp_ + L"Quarrendel\\Krq", folder_}) {
        test::removeTree(temp_ + L"Quarrendel");
        const test::TempFolder elsewhere;
        test::makeFolderLink(link, elsewhere.path());
        logOneLine();
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << link;
        test::removeFolderLink(link);
    }
}

TEST_F(EngineLog, KeepsItsFoldersOpenToTheUserAsTheTemporaryFolderIs)
{
    logOneLine();
    EXPECT_TRUE(test::exists(folder_ + L"\\VUD.log"));

    const std::wstring plain = test::makeFolder(temp_ + L"plain");
    for (const std::wstring& folder : {temp_ + L"Quarrendel", temp_ + L"Quarrendel\\Krq", folder_})
        EXPECT_EQ(test::securityOf(folder), test::securityOf(plain)) << folder;
    test::removeTree(plain);
}
