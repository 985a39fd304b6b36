#pragma once

#include "core/Status.h"

#include <cstdint>

/// The outcome of generating or executing a command. The numbers appear in the log.
enum class CommandResult : std::uint32_t {
    Success = 0, ///< Also a failure that the command tolerates.
    BadArgument = 1,
    OutOfMemory = 2,
    BadManifest = 3,
    VersionUnreadable = 5,
    SourceMissing = 7,
    TargetUnusable = 9,
    MoveFailed = 10,
    CopyFailed = 11,
    FolderDeleteFailed = 13,
    RegistryPermissionFailed = 18,
    ShortcutFailed = 21,
    DisplayNameFailed = 23,
    RegistryWriteFailed = 25,
    FontFailed = 31,
    FolderIconFailed = 35,
    PermissionWriteFailed = 36,
    PermissionReadFailed = 37,
    ProgramFailed = 38,
    FileInUse = 39,
    TouchFailed = 40,
    AppPackageFailed = 43,
    HigherAppVersionInstalled = 44,

    /// The app-package helper's own failures take the numbers from the first to the last.
    AppHelperFailedFirst = 46,
    AppHelperFailedLast = 55,

    TimeConversionFailed = 57,
};

constexpr bool failed(CommandResult result) noexcept
{
    return result != CommandResult::Success;
}

namespace FelkoHelperUtils {

/// Status::CommandFailed for a result that has no status of its own.
Status mapCommandErrorCode(CommandResult result) noexcept;

} // namespace FelkoHelperUtils
