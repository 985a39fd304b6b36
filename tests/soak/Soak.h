#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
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

/// How the runs of a round ended, printed at its end for scripts/soak to show: a round that never fails tests nothing.
class Outcomes {
public:
    void note(const std::string& outcome) { ++counts_[outcome]; }

    void print() const
    {
        for (const auto& [outcome, count] : counts_)
            std::printf("%d %s\n", count, outcome.c_str());
    }

private:
    std::map<std::string, int> counts_;
};

/// Names the round in every failure that it meets.
#define SOAK_ROUND(number) SCOPED_TRACE(::testing::Message() << "round " << (number) << " of seed " << soak::seed())

} // namespace soak
