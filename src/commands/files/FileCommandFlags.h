#pragma once

#include "commands/JVCommand.h"
#include "platform/fs/FileOperations.h"

/// Lets a file operation repair denied access, unless the command may not change permissions.
constexpr FileOpFlags accessRepairFor(CommandFlags flags) noexcept
{
    return flagIf(!hasFlag(flags, CommandFlags::NoPermissionChanges), FileOpFlags::RepairAccess);
}
