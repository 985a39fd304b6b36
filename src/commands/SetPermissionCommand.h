#pragma once

#include "commands/JVCommand.h"

#include <optional>
#include <string>
#include <string_view>

struct PermissionEntry {
    std::wstring path;
    std::wstring user;
    std::wstring permission;

    bool isRegistry() const noexcept { return path.starts_with(L"HKEY_"); }
};

/// From a fixed table, in exact letter case. No account is ever looked up.
std::optional<WELL_KNOWN_SID_TYPE> wellKnownSidFromName(std::wstring_view name) noexcept;

/// "GENERIC_READ|GENERIC_EXECUTE". Pieces that are no access names add nothing.
ACCESS_MASK accessMaskFromNames(std::wstring_view text);

namespace JV {

/// Gives a built-in group access to a file, a folder or a registry key. An uninstall does not take it back.
class SetPermissionCommand final : public JVCommand {
public:
    SetPermissionCommand(PermissionEntry entry, bool is64);

    CommandResult execute() override;

private:
    CommandResult setFileAccess(WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access);
    CommandResult setRegistryAccess(WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access) const;

    PermissionEntry entry_;
    bool is64_;
};

} // namespace JV
