#pragma once

#include "catalogue/product/ApplicationManager.h"
#include "support/Databases.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/product/Product.h"

#include <gmock/gmock.h>

#include <functional>

namespace test {

using Texts = std::vector<std::wstring>;

struct RunOptions {
    WorkflowType type = WorkflowType::Install;
    ClientMode mode = ClientMode::Deployment;
    bool esdMode = false;
    bool isDependency = false;
    bool isImplied = false;
    PropertyMap settings;
    Texts modules;
};

/// Takes one product through the steps of a run, and keeps the tasks and messages that come of them.
class ProductRun final : public TaskQueue, public ProgressSink {
public:
    /// The first form also writes the product's Application.json into `media`.
    explicit ProductRun(const Product& described, const RunOptions& options = {});
    ProductRun(const ProductId& requested, const RunOptions& options);

    ApplicationManager* operator->() noexcept { return &product; }

    /// Each takes the steps from the beginning of the run to the one that it is named for.
    ProductRun& read();
    ProductRun& compare();
    ProductRun& resolve();
    ProductRun& select();

    /// Leaves the rows and stored manifests that the tasks would, and an empty install folder.
    ProductRun& runTasks();

    /// All of the above, and the commit.
    ProductRun& finish();

    /// Each chain's tasks in turn: "Download Core", "Uninstall Core 1.0 (db)". Only an uninstall names its version.
    const Texts& tasks() const noexcept { return taskTexts_; }

    /// The packages that got an install task.
    Texts installs() const;

    TempFolder media;
    RunState state;
    Texts started;
    std::vector<ProgressMessage> messages;
    std::function<void()> onMessage = [] {};
    ApplicationManager product;

private:
    void addTask(PackageInfo& owner, const PackageTask& task) override;
    void enqueueNextTask(PackageInfo& owner) override;
    void postMessage(ProgressMessage message) override;

    bool isDescribed() const;

    Texts requestedModules_;
    std::vector<PackageTask> tasks_;
    Texts taskTexts_;
};

/// A product with one core package, "Core".
Product simpleProduct(const std::wstring& version = L"1.0");

/// Begins every test on a machine without products.
class ProductTest : public testing::Test {
protected:
    ProductTest();

    static void forgetProducts();

    /// A value of the product's entry in the list of installed programs.
    static std::optional<std::wstring> listed(const std::wstring& productKey, const wchar_t* value = L"Publisher");
    static DWORD listedSize(const std::wstring& productKey);

    LogCapture log;
};

} // namespace test
