// What the tests through the DLL cannot reach: the clock, stand-ins beside the library, and rows that no install
// writes.

#include "api/ExportFrame.h"
#include "api/FelkoSession.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "support/AppPackages.h"
#include "support/Databases.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/ProgressLog.h"
#include "support/Recorder.h"
#include "support/TestClock.h"
#include "support/Waiting.h"
#include "support/product/Driver.h"

#include <felko/felko.h>
#include <gmock/gmock.h>

namespace {

constexpr wchar_t kQuery[] = L"<DriverInfo><ProductInfo><SAPCode>APP</SAPCode><TirskVersion>1.0</TirskVersion>"
                             L"<Platform>win64</Platform></ProductInfo></DriverInfo>";

class Exports : public testing::Test {
protected:
    Exports()
    {
        test::removeDatabases();
        FelkoDBHelper db(LumOpenMode::Write);
        db.setProductInstallStatus(product_);
        db.setProductInstallDir(product_, L"C:\\windows");
        db.commit();
    }

    static std::wstring launchPath()
    {
        wchar_t buffer[MAX_PATH];
        std::uint32_t size = std::size(buffer);
        const std::uint32_t status = felkoGetProductLaunchPath(kQuery, buffer, &size);
        return status == 0 ? buffer : std::to_wstring(status);
    }

    const test::LogCapture log_;
    const ProductId product_{L"APP", L"1.0", L"win64"};
};

} // namespace

TEST_F(Exports, TheEngineLockIsTriedAgainFiveTimes)
{
    const test::TestClock clock;
    const ExportLines lines{.failed = L"failed with '%d'", .failedUnexpectedly = L"failed"};
    const std::uint32_t status = runExport(lines, [] {
        const FelkoSession first(ClientMode::Desktop);
        const FelkoSession second(ClientMode::Desktop);
    });
    EXPECT_EQ(Status{status}, Status::EngineBusy);
    EXPECT_THAT(clock.pauses(), testing::ElementsAre(2s, 4s, 6s, 8s, 10s));
    EXPECT_TRUE(log_.has(L"Retry 5 failed to acquire engine lock."));

    const Thread probe = startThread([] { launchPath(); });
    EXPECT_TRUE(probe.waitFor(test::kPatience)) << "the retries left apiLock with this thread";
}

// apiLock stands for a call that holds it while it waits: for a thread of the run that cannot end, say, while a probe
// that was left behind holds the loader.
TEST_F(Exports, ACancelGetsThroughWhileAnotherCallHoldsTheLock)
{
    const test::TempFolder folder;
    test::Product product;
    product.merge(R"({"ConflictingProcesses": {"ConflictingProcess": [{"RegularExpression": "^blocker\\.exe$"}]}})");
    product.package(L"Core").file(L"a.txt", "a");
    const test::Recorder blocker{{.stay = true}};
    const UniqueHandle blocking = blocker.start(blocker.installAt(folder / L"blocker.exe"));
    const std::wstring request =
        test::Driver(product).media(product.writeMedia(folder / L"media")).installDir(folder / L"app").xml();

    test::ProgressLog progress;
    wchar_t* id = nullptr;
    ASSERT_EQ(felkoCreateSession(&id, test::LogCapture::function(), FELKO_CLIENT_DESKTOP), 0U);
    const std::wstring session = id;
    std::free(id);
    ASSERT_EQ(felkoInstallProduct(session.c_str(), request.c_str(), test::ProgressLog::callback()), 0U);
    ASSERT_EQ(progress.waitFor(FELKO_PROGRESS_WAITING).outcome(), "waiting 131");
    std::uint32_t status = 1;
    Thread control;
    {
        const NamedLockGuard anotherCall(apiLock);
        control = startThread(
            [&] { status = felkoControlProgress(session.c_str(), FELKO_CONTROL_CANCEL, L"<DriverInfo/>"); });
        EXPECT_TRUE(control.waitFor(test::kPatience));
        EXPECT_EQ(progress.waitFor(FELKO_PROGRESS_CANCELLED).outcome(), "cancelled 129");
    }
    control.join();
    EXPECT_EQ(status, 0U);
    EXPECT_EQ(felkoTerminateSession(session.c_str()), 0U);
    EXPECT_EQ(felkoControlProgress(session.c_str(), FELKO_CONTROL_CANCEL, L"<DriverInfo/>"), 102U);
}

TEST_F(Exports, AProductWithoutALaunchPathHasAnEmptyOne)
{
    EXPECT_EQ(launchPath(), L"");
    EXPECT_EQ(Status{felkoLaunchProduct(nullptr, kQuery)}, Status::Unexpected);
}

TEST_F(Exports, AnAppPackageIsLaunchedByTheHelperProgram)
{
    FelkoDBHelper db(LumOpenMode::Write);
    db.setProductMetaInfoForKey(product_, L"isUWPProduct", L"true");
    db.setPackageInstallStatus(product_, {L"Core", L"1"});
    db.setPackageMetaInfoForKey(product_, {L"Core", L"1"}, L"UWPInfoXML",
                                test::appPackageXml(L"App", L"<LaunchURI>app:open?a=1&amp;b=2</LaunchURI>"));
    db.commit();
    EXPECT_EQ(launchPath(), L"101") << "the helper program is missing";

    test::AppPackages packages;
    packages.helperProgram.behave({.when = L"vivodIsPackageInstalledForCurrentUser", .exitCode = 5});
    EXPECT_EQ(launchPath(), L"app:open?a=1&b=2");
    EXPECT_EQ(Status{felkoLaunchProduct(nullptr, kQuery)}, Status::Success);
    EXPECT_TRUE(contains(packages.helperProgram.calls().back().commandLine, L"vivodLaunchPackage"));

    packages.helperProgram.behave({.when = L"vivodLaunchPackage", .exitCode = 1});
    EXPECT_EQ(Status{felkoLaunchProduct(nullptr, kQuery)}, Status::Unexpected);
    packages.helperProgram.behave({.when = L"vivodIsPackageInstalledForCurrentUser", .exitCode = 6});
    EXPECT_EQ(launchPath(), L"111");
}

TEST_F(Exports, ADamagedDatabaseIsNeverAnEmptyAnswer)
{
    const auto productList = [](bool topLevelOnly) {
        wchar_t buffer[MAX_PATH];
        std::uint32_t size = std::size(buffer);
        return Status{felkoGetInstalledProductsList(topLevelOnly, buffer, &size)};
    };
    ASSERT_EQ(productList(true), Status::Success);

    // Without the references nobody can tell which products others need.
    test::RawDatabase().damageTable("product_reference_info");
    EXPECT_EQ(productList(true), Status::DatabaseError);
    EXPECT_EQ(productList(false), Status::Success);

    test::RawDatabase().damageTable("product_installation_info");
    for (const bool topLevelOnly : {false, true})
        EXPECT_EQ(productList(topLevelOnly), Status::DatabaseError);
    EXPECT_EQ(launchPath(), L"105");
}
