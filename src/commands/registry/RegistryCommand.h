#pragma once

#include "commands/JVCommand.h"
#include "commands/registry/RegistryKey.h"

#include <string>

namespace JV {

/// What the four commands on keys and values share.
class RegistryCommand : public JVCommand {
protected:
    RegistryCommand(const wchar_t* name, CommandKind kind, RegistryKey key, CommandFlags flags)
        : JVCommand(name, kind), key_(std::move(key)), flags_(flags)
    {
    }

    bool has(CommandFlags flag) const noexcept { return hasFlag(flags_, flag); }

    /// Fills the details. The result is a success under the keys where failures are allowed.
    CommandResult judgeWriteFailure(const std::wstring& errorText);

    const RegistryKey key_;
    const CommandFlags flags_;
};

} // namespace JV
