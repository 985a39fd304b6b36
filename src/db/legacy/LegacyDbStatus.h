#pragma once

#include "db/DbResult.h"

#include <cstdint>

/// The result of an operation on the older installer's databases. The numbers appear in the log.
enum class LegacyDbStatus : std::int32_t {
    Success = 0,
    Failure = 1,
    OutOfMemory = 3,
    InputOutput = 4,
    NoSuchStep = 5,
    Constraint = 6,
    NotFound = 8, ///< No row, or no database file.
    BadArgument = 10,
    AccessDenied = 11,
    Other = 12,
    SchemaTooNew = 13,
    Busy = 14,
    Conflict = 16,
    Cancelled = 18,
    CopyFailed = -16,
};

/// True when the database gave no answer at all. "No row" is an answer.
constexpr bool isFailure(LegacyDbStatus status) noexcept
{
    return status != LegacyDbStatus::Success && status != LegacyDbStatus::NotFound;
}

/// The code of the first item for which the operation did not succeed.
template <typename Items, typename Operation>
LegacyDbStatus forEachUntilFailure(const Items& items, Operation operation)
{
    for (const auto& item : items) {
        if (const LegacyDbStatus status = operation(item); status != LegacyDbStatus::Success)
            return status;
    }
    return LegacyDbStatus::Success;
}

template <typename Value>
using LegacyResult = DbResult<LegacyDbStatus, Value>;

enum class LegacyOpenMode {
    ReadOnly,
    ReadWrite, ///< Creates a missing file.
};
