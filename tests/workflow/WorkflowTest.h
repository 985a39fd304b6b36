#pragma once

#include "core/text/Strings.h"
#include "support/Databases.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/ProgressLog.h"
#include "support/Recorder.h"
#include "support/TestClock.h"
#include "support/Waiting.h"
#include "support/product/Driver.h"
#include "workflow/WorkFlowManager.h"

#include <gmock/gmock.h>

#include <optional>

using test::Driver;
using test::FileTree;
using test::Product;
using test::ProgressRecord;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

/// A session on a machine on which nothing is installed, and on which back-offs take no time.
class WorkflowTest : public testing::Test {
protected:
    static constexpr std::wstring_view kProducts = L"C:\\Products";

    WorkflowTest();
    ~WorkflowTest() override;

    /// Ends the session, so that its work folders go, and opens another.
    void newSession(ClientMode mode = ClientMode::Desktop);
    void wipeMachine();

    void start(WorkflowType type, const Driver& driver);

    /// Waits until the run is over, checks that it ended once and last, and answers that record.
    ProgressRecord finish();

    ProgressRecord run(WorkflowType type, const Driver& driver);
    std::string install(const Driver& driver) { return run(WorkflowType::Install, driver).outcome(); }
    std::string update(const Driver& driver) { return run(WorkflowType::Update, driver).outcome(); }
    std::string repair(const Product& product) { return run(WorkflowType::Repair, Driver(product)).outcome(); }
    std::string uninstall(const Product& product) { return run(WorkflowType::Uninstall, Driver(product)).outcome(); }

    /// What a user can remove after any run: the product that they asked for, and then whatever the list of installed
    /// programs shows, never a product by a name that nothing shows them.
    void uninstallWhatAUserCan(const Product& askedFor);

    void cancel();
    void resume(const std::optional<Driver>& driver = std::nullopt);

    /// Makes the request through the example client, and kills that once `program` has been called `calls` times. The
    /// next run is this process's, in a session of its own.
    void killClient(const wchar_t* operation, const Driver& driver, const test::Recorder& program,
                    std::size_t calls = 1);

    /// Each publishes the product, and answers the request for it.
    Driver onMedia(const Product& product);
    Driver online(const Product& product);

    static std::wstring folderOf(const Product& product) { return concat(kProducts, L"\\", product.get(L"SAPCode")); }
    /// Empty when there is no such folder.
    static FileTree treeOf(const std::wstring& folder);
    static FileTree filesOf(const Product& product);

    /// "DEMO|1.0" and "DEMO|1.0|Core|1.0".
    static std::vector<std::string> recordedProducts();
    static std::vector<std::string> recordedPackages();

    /// The builds that the list of installed programs shows, by entries that this library wrote.
    static std::vector<Product> listedBuilds();

    /// One line for each product file, stored manifest, database row, registry value and installed program.
    static std::vector<std::string> machine();

    /// What is left in the folders in which packages are downloaded, unpacked and backed up.
    static std::vector<std::wstring> workFiles();

    test::TestClock clock{500ms};
    test::LogCapture log;
    test::ProgressLog progress;
    test::TempFolder temp;
    test::LoopbackServer server;
    std::optional<WorkFlowManager> manager;

private:
    int mediaCount_ = 0;
};

// Elements for a package's commands.

std::wstring setValue(const std::wstring& name, const std::wstring& value);

/// Any exit code but 0 fails the package.
std::wstring runProgram(const std::wstring& program, const std::wstring& argument = L"--install");

/// Fails the package with Status::ProgramFailed.
inline std::wstring failingCommand()
{
    return runProgram(L"C:\\nowhere\\missing.exe");
}

// The values that setValue writes.

std::optional<std::wstring> valueOf(const std::wstring& name);
void deleteValues();

/// A product gets its entry in the list of installed programs once its records are stored.
bool isListedAsProgram(const std::string& productKey);
