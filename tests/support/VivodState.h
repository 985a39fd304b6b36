#pragma once

#include <cstdint>

namespace test {

/// What the stand-in for VIVOD.dll answers, for every package. It has no full name for a package without a name.
struct VivodState {
    bool installedForCurrentUser = false;
    std::uint32_t otherUsers = 0;

    /// Every question but that for the full name fails with this code, and with a text if there is a Windows error.
    std::uint32_t failureCode = 0;
    std::uint32_t windowsError = 0;
};

} // namespace test
