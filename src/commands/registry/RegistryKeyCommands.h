#pragma once

#include "commands/registry/RegistryCommand.h"

namespace JV {

class CreateRegistryKeyCommand final : public RegistryCommand {
public:
    CreateRegistryKeyCommand(RegistryKey key, CommandFlags flags);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;
    std::wstring getRepairXml() const override;
};

/// Deletes a key only when it is empty. RecursiveDelete is heeded below the maker's own key and nowhere else.
/// Never fails.
class DeleteRegistryKeyCommand final : public RegistryCommand {
public:
    DeleteRegistryKeyCommand(RegistryKey key, CommandFlags flags);

    CommandResult execute() override;
};

} // namespace JV
