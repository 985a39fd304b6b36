#pragma once

#include <cstdint>

enum class LogLevel : std::int32_t {
    Trace = 10,
    Debug = 20,
    Info = 30,
    Warn = 40,  ///< A failure that the operation survives.
    Error = 50, ///< A failure of the current step.
    Fatal = 60, ///< A failure that ends the operation.
    None = 70,
};
