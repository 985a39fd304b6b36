#pragma once

#include "commands/JVCommand.h"
#include "commands/programs/ProgramEntry.h"

namespace JV {

/// Runs a program without a window, waits for it for as long as it takes, and judges it by its exit code.
class RunProgramCommand final : public JVCommand {
public:
    /// `uninstallXml` is the package's UninstallCommand element, on its way into the uninstall manifest.
    explicit RunProgramCommand(ProgramEntry program, std::wstring uninstallXml = {});

    CommandResult execute() override;
    std::wstring getUninstallXml() const override { return uninstallXml_; }
    std::wstring getRepairXml() const override;

private:
    std::optional<DWORD> run(const std::vector<std::wstring>& arguments);

    ProgramEntry program_;
    std::wstring uninstallXml_;
};

} // namespace JV
