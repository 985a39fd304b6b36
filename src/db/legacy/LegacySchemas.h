#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// The schema of one of the older installer's databases. That installer reads them too: they stay to the letter.
struct LegacySchema {
    using Step = std::span<const std::string_view>;

    /// Step N, counted from 1, leads from version N - 1 to version N.
    std::span<const Step> steps;

    /// The version, and the compatibility version, of a database that does not record them.
    std::int64_t assumedVersion;

    std::int64_t targetVersion() const noexcept { return std::ssize(steps); }
};

extern const LegacySchema kPayloadSchema;
extern const LegacySchema kMediaSchema;
