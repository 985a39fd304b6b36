#pragma once

#include "commands/JVCommand.h"
#include "commands/registry/RegistryKey.h"

#include <string_view>

namespace RegistryCommands {

/// What a key must be opened for, to be granted access to.
constexpr REGSAM kPermissionAccess = KEY_READ | WRITE_DAC;

/// Adds an entry that sub keys inherit. Answers a system error.
DWORD grantKeyAccess(HKEY key, WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access);

bool grantAdministratorsAccess(const RegistryKey& key);

/// Runs the step, and runs it again when it was denied and the administrators could be granted access to `key`.
template <typename Step>
LSTATUS withAccessRepair(const RegistryKey& key, CommandFlags flags, Step step)
{
    const LSTATUS status = step();
    const bool repaired = status == ERROR_ACCESS_DENIED && !hasFlag(flags, CommandFlags::NoPermissionChanges) &&
                          grantAdministratorsAccess(key);
    return repaired ? step() : status;
}

} // namespace RegistryCommands

/// True when the key exists, whether or not it may be opened.
bool isRegistryKeyAccessible(const RegistryKey& key);

/// Security software guards the Run and App Paths keys, and a product works without its entries there.
bool isRegistryFailureAllowed(std::wstring_view subKey) noexcept;
