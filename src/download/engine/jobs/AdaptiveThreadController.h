#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

enum class AdaptiveDecision { RemoveThread, NoChange, AddThread };

/// Finds the number of threads that a connection rewards. Whenever the throughput has settled, it is compared with that
/// at the last decision; when nothing changes for a while, a thread is taken away or added on trial.
class AdaptiveThreadController {
public:
    struct Observation {
        std::chrono::seconds now{};
        std::uint64_t totalReceived = 0;
        std::uint32_t activeThreads = 0;
        std::uint32_t maxThreads = 0;
        std::size_t chunksWaitingForDisk = 0;
    };

    /// Never asks for fewer than one thread, nor for more than the maximum.
    AdaptiveDecision step(const Observation& observation);

private:
    enum class State { Damp, Nop, Excite, ProbeExcite, ProbeDamp };
    enum class Divergence { Positive, Negative, Equal };

    static constexpr std::size_t kWindowSize = 8;
    using Window = std::array<std::uint64_t, kWindowSize>;

    std::uint64_t takeSample(const Observation& observation);
    void record(std::uint64_t sample);
    std::uint64_t meanOf(const Window& window) const;

    bool isStable() const;
    Divergence divergence() const;
    AdaptiveDecision decide();
    AdaptiveDecision probe();
    AdaptiveDecision withinLimits(AdaptiveDecision decision, const Observation& observation);

    State state_ = State::Excite;
    State lastProbe_ = State::ProbeExcite;
    std::uint32_t stability_ = 0;
    std::uint32_t stepsSinceDecision_ = 0;

    std::optional<std::chrono::seconds> lastTime_;
    std::uint64_t lastTotal_ = 0;

    // In kilobytes a second.
    Window samples_{};
    Window averages_{};
    std::size_t sampleCount_ = 0;
    std::uint64_t average_ = 0;
    std::uint64_t reference_ = 0;
};
