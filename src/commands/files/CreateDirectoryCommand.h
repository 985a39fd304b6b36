#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

/// Fails only when a file is in the way. Any other failure is left to the command that needs the folder.
class CreateDirectoryCommand final : public JVCommand {
public:
    CreateDirectoryCommand(std::wstring folder, CommandFlags flags);

    CommandResult execute() override;

private:
    CommandResult failForFile(DWORD error, const wchar_t* reason);

    std::wstring folder_;
    CommandFlags flags_;
};

} // namespace JV
