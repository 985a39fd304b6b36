#include "workflow/tasks/RepairManager.h"

#include "catalogue/product/PackageCommands.h"
#include "commands/programs/RunProgramCommand.h"
#include "core/Exceptions.h"
#include "workflow/install/CommandSteps.h"

#include <algorithm>

namespace JV {
namespace {

constexpr LogChannel kLog{L"Felko", L"RepairManager"};

constexpr TaskWording kWording{kLog, L"Error occurred in repair of package %s. Error code: '%d' "};

/// The file-synchronisation product needs its hooks run, also when its stored manifests do not name them.
constexpr std::wstring_view kLintroveProduct = L"KRPE";
constexpr struct {
    std::wstring_view package;
    std::wstring_view element;
} kLintroveHooks[] = {
    {L"LintroveInstaller",
     LR"(<InstallCommand><Path>[INSTALLDIR]\Lintrove\customhook\LintroveCustomHook.exe</Path><Arguments>)"
     L"<Argument>--install=[INSTALLDIR]</Argument><Argument>--component=Lintrove</Argument>"
     L"<Argument>--mode=[workflowType]</Argument></Arguments><SuccessExitCodes><ExitCode>0</ExitCode>"
     L"<ExitCode>102</ExitCode><ExitCode>105</ExitCode><ExitCode>203</ExitCode></SuccessExitCodes></InstallCommand>"},
    {L"LintroveExtensionInstaller",
     LR"(<InstallCommand><Path>[ZervaCommon]\LintroveExtension\customhook\LintroveCustomHook.exe</Path><Arguments>)"
     L"<Argument>--install=[ZervaCommon]</Argument><Argument>--component=LintroveExtension</Argument>"
     L"<Argument>--mode=[workflowType]</Argument></Arguments></InstallCommand>"},
};

void addEmbeddedLintroveCommands(const PackageInfo& package, const JVProperty& properties, CommandList& commands)
{
    if (package.parent().getSapCode() != kLintroveProduct)
        return;

    if (std::ranges::any_of(commands,
                            [](const auto& command) { return command->getKind() == CommandKind::RunProgram; })) {
        kLog.debug(L"Some RunProgram commands are present in the KRPE package %s. No need to add embedded entries.",
                   package.getDisplayText());
        return;
    }
    for (const auto& hook : kLintroveHooks) {
        if (hook.package != package.getPackageName())
            continue;
        if (auto program = readRunProgramElement(hook.element, properties))
            append<RunProgramCommand>(commands, std::move(*program));
    }
}

CommandList loadRepairCommands(const PackageInfo& package, const JVProperty& properties)
{
    if (auto commands = loadStoredCommands(package, StoredManifestKind::Repair, properties, kLog)) {
        addEmbeddedLintroveCommands(package, properties, *commands);
        return std::move(*commands);
    }

    // A rollback saves what it can, but a repair that repaired nothing has failed.
    if (package.product().workflowType() == WorkflowType::Repair && !package.repairManifest.path.empty())
        throw CException(Status::XmlError);
    return {};
}

void repairPackage(RunningTask& task)
{
    const PackageInfo& package = task.package();
    kLog.debug(L"Populating repair data for package='%s' and version='%s'", package.getPackageName(),
               package.getPackageVersion());
    const Wow64FsRedirection redirection = redirectionFor(package);
    const JVProperty properties = makeStoredCommandProperties(package);

    task.stopIfCancelled();
    const CommandList commands = loadRepairCommands(package, properties);

    task.stopIfCancelled();
    kLog.debug(L"Executing repair commands");
    executeStoredCommands(commands, task, kLog);
    removeEmptyTempFolder(properties);
}

} // namespace

void RepairManager::execute(RunningTask& task)
{
    task.perform(kWording, [&task] { repairPackage(task); });
}

} // namespace JV
