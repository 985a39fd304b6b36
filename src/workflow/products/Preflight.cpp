#include "workflow/products/Preflight.h"

#include "catalogue/checks/InstallFolder.h"
#include "catalogue/conflicts/ConflictWait.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

constexpr std::wstring_view kDefaultRuntimes = L"VC10,VC11,VC12,VC14,VC14.1";
constexpr std::wstring_view kRuntimeHook = L"Runtime\\customhook\\RuntimeCustomHook.exe";

/// Empty when the folder is on none.
std::wstring installDriveOf(const ApplicationManager& product)
{
    return findRootPath(product.getProperty(L"installDir")).value_or(L"");
}

struct Runtimes {
    std::wstring win32;
    std::wstring win64;
};

Runtimes runtimesOf(const ProductInfo* info)
{
    if (!info || (info->vcRuntimesWin32.empty() && info->vcRuntimesWin64.empty() && info->vcRuntimesWinArm64.empty()))
        return {std::wstring(kDefaultRuntimes), std::wstring(kDefaultRuntimes)};
    return {info->vcRuntimesWin32, info->vcRuntimesWin64};
}

ProcessUtils::Arguments makeRuntimeArguments(const Runtimes& runtimes)
{
    ProcessUtils::Arguments arguments;
    for (const std::wstring& runtime : splitString(runtimes.win32, L","))
        arguments.push_back(concat(L"--", runtime, L"_win32=1"));
    for (const std::wstring& runtime : splitString(runtimes.win64, L","))
        arguments.push_back(concat(L"--", runtime, L"_win64=1"));
    return arguments;
}

} // namespace

void checkDiskSpace(const ProductSet& products, bool rollbackEnabled)
{
    const ApplicationManager& driver = products.driver();
    const std::wstring drive = installDriveOf(driver);
    if (driver.isSkipped() || drive.empty() || GetDriveTypeW(drive.c_str()) != DRIVE_FIXED)
        return;

    std::uint64_t required = 0;
    for (const ApplicationManager* product : products.active()) {
        if (product->workflowType() != WorkflowType::Uninstall && !pathsDiffer(installDriveOf(*product), drive))
            required += product->getRequiredSize(rollbackEnabled);
    }

    if (const std::uint64_t available = availableDiskSpace(drive); available < required) {
        kLog.fatal(L"Total size required for installation is '%llu' bytes, but only '%llu' bytes are available on the "
                   L"installation drive %s",
                   required, available, drive);
        throw diskFullFailure(driver.workflowType(), required, available);
    }
}

void checkConflictingProcesses(const ProductSet& products, const JVProperty& requestSettings, RunState& state,
                               ProgressSink& progress)
{
    if (requestSettings.getProperty(L"installType") == L"onDemand") {
        LogChannel(L"Felko", L"").debug(L"Skipping conflicting process check in OnDemand mode");
        return;
    }

    std::vector<ConflictingProcessInfo> records;
    for (const ApplicationManager* product : products.active()) {
        for (const ProductInfo* build : {product->productInfo(), product->installedProductInfo()}) {
            if (build)
                records.insert(records.end(), build->conflictingProcesses.begin(), build->conflictingProcesses.end());
        }
    }
    waitUntilNoProcessConflicts(records, {}, state, progress, kLog);
}

void installRuntimes(const ApplicationManager& driver)
{
    const Runtimes runtimes = runtimesOf(driver.productInfo());
    kLog.info(L"Win32 Runtimes to install: %s", runtimes.win32);
    kLog.info(L"Win64 Runtimes to install: %s", runtimes.win64);
    if (driver.getProperty(L"SkipThirdParty") == L"true") {
        kLog.debug(L"Skipping execution of runtime custom hook installer as skipthirdparty flag is set to true");
        return;
    }

    const auto components = OSUtils::GetFolderPathById(FolderId::SharedComponents);
    const std::wstring hook = components ? FileUtils::JoinPath(*components, kRuntimeHook) : L"";
    if (!FileUtils::PathExists(hook)) {
        kLog.info(L"runtime installer custom hook exe could not be found at path %s ", hook);
        return;
    }

    const LaunchResult result = ProcessUtils::LaunchProcess(hook, makeRuntimeArguments(runtimes),
                                                            {.wait = true, .creationFlags = CREATE_NO_WINDOW});
    if (result)
        kLog.info(L"Successfully executed runtime installer custom hook exe from path %s with return code %d", hook,
                  result.exitCode);
    else
        kLog.debug(L"Failed to launch runtime installer custom hook exe from path %s with error code %d", hook,
                   result.lastError);
}
