#pragma once

#include "core/Enums.h"
#include "core/Exceptions.h"

#include <ostream>

inline void PrintTo(Status status, std::ostream* out)
{
    *out << "status " << toUnderlying(status);
}

namespace test {

/// What the operation throws, or an exception with Status::Success when it throws nothing.
template <typename Operation>
JV::CException failureOf(Operation operation)
{
    try {
        operation();
        return JV::CException(Status::Success);
    } catch (const JV::CException& failure) {
        return failure;
    }
}

template <typename Operation>
Status statusOf(Operation operation)
{
    return failureOf(operation).code();
}

} // namespace test
