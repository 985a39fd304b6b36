#pragma once

#include "commands/JVCommand.h"

#include <string>

struct ShellLink {
    std::wstring path; ///< Of the ".lnk" file. Empty for a link that has nowhere to go, which fails.
    std::wstring target;
    std::wstring arguments;
    std::wstring iconPath;
    int iconIndex = 0; ///< A negative one means no icon.
};

/// The link's working folder is its target's. The target need not exist.
HRESULT createShellLink(const ShellLink& link);

namespace JV {

/// Writes a shortcut into a folder that exists.
class CreateSymlinkCommand final : public JVCommand {
public:
    CreateSymlinkCommand(ShellLink link, CommandFlags flags);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;

private:
    ShellLink link_;
    CommandFlags flags_;
};

} // namespace JV
