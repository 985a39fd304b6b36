#pragma once

#include <compare>
#include <cstdint>
#include <string>

struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;

    auto operator<=>(const WindowsVersion&) const = default;
};

namespace FelkoHelperUtils {

/// All zero when the system does not tell.
WindowsVersion getOSVersion();

} // namespace FelkoHelperUtils

/// "Quarrendel/5.6.0.788/Win-10.0"
std::wstring buildUserAgent();
