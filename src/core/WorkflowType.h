#pragma once

#include <cstdint>

/// What a run was started for, and what it turned out to mean for each of its products.
enum class WorkflowType : std::uint32_t {
    Install = 0,
    Update = 1,
    Uninstall = 2,
    Reinstall = 3,   ///< The installed version again.
    AddLanguage = 4, ///< The installed version, with another language.
    AddModules = 5,  ///< The installed version, with more modules.
    Repair = 6,
    Download = 7,
    CheckForUpdate = 8,
};

constexpr bool isInstallType(WorkflowType type) noexcept
{
    using enum WorkflowType;
    return type == Install || type == Update || type == Reinstall || type == AddLanguage || type == AddModules;
}
