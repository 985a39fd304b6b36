#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

// The rounds of scripts/soak. Each draws from one generator, seeded from FELKO_SOAK_SEED, so that a failure can be
// repeated exactly; FELKO_SOAK_SCALE (a percentage, 100 by default) shortens every round alike.
namespace soak {

inline std::uint64_t seed()
{
    const char* const text = std::getenv("FELKO_SOAK_SEED");
    return text ? std::strtoull(text, nullptr, 10) : 1;
}

/// At least one.
inline int rounds(int full)
{
    const char* const text = std::getenv("FELKO_SOAK_SCALE");
    const long percent = text ? std::strtol(text, nullptr, 10) : 100;
    return std::max(1, static_cast<int>(full * percent / 100));
}

/// Each round of a test gets a generator of its own, so that the rounds before it do not change what it draws.
class Dice {
public:
    explicit Dice(std::uint64_t round) : generator_(seed() * 1'000'003 + round) {}

    /// From `low` to `high`, both included.
    std::uint64_t between(std::uint64_t low, std::uint64_t high)
    {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(generator_);
    }

    bool chance(int percent) { return between(1, 100) <= static_cast<std::uint64_t>(percent); }

    template <typename Container>
    const auto& pick(const Container& items)
    {
        return items[between(0, std::size(items) - 1)];
    }

    std::mt19937_64& generator() noexcept { return generator_; }

private:
    std::mt19937_64 generator_;
};

/// Names the round in every failure that it meets.
#define SOAK_ROUND(number) SCOPED_TRACE(::testing::Message() << "round " << (number) << " of seed " << soak::seed())

} // namespace soak
