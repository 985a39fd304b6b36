#pragma once

#include "db/DbResult.h"

#include <cstdint>

/// The result of an operation on felko.db. The numbers reach the client as the message of Status::DatabaseError.
enum class LumDBError : std::uint32_t {
    Success = 0,
    BadArgument = 1,
    OutOfMemory = 5,
    InputOutput = 6,
    Damaged = 7,
    Constraint = 8,
    NotFound = 10, ///< No such row; also a recorded install folder that is gone.
    AccessDenied = 11,
    Other = 12,
    Busy = 14,
    UnknownHandle = 20,
    ReadOnly = 21,
    CannotOpen = 22,
    NotADatabase = 23,
    TypeMismatch = 24,
    BadFormat = 25,
};

/// True when the database gave no answer at all. "No such row" is an answer.
constexpr bool isFailure(LumDBError error) noexcept
{
    return error != LumDBError::Success && error != LumDBError::NotFound;
}

template <typename Value>
using LumResult = DbResult<LumDBError, Value>;
