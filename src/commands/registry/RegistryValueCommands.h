#pragma once

#include "commands/registry/RegistryCommand.h"
#include "commands/registry/RegistryValues.h"

namespace JV {

/// Creates the key too, and nothing else when name, type and data are all empty. An empty type means REG_SZ.
class SetRegistryValueCommand final : public RegistryCommand {
public:
    SetRegistryValueCommand(RegistryKey key, std::wstring name, RegistryData data, CommandFlags flags);

    CommandResult execute() override;

    /// Writes back the value that execute() found, or deletes the new one.
    CommandResult rollback() override;

    std::wstring getUninstallXml() const override;
    std::wstring getRepairXml() const override;

private:
    bool wantsOnlyTheKey() const noexcept;
    LSTATUS write();

    std::wstring name_;
    RegistryData data_;
    std::optional<RegistryData> previous_;
};

/// Never fails, and repairs no access.
class DeleteRegistryValueCommand final : public RegistryCommand {
public:
    DeleteRegistryValueCommand(RegistryKey key, std::wstring name);

    CommandResult execute() override;

private:
    std::wstring name_;
};

} // namespace JV
