#include "download/engine/jobs/AdaptiveThreadController.h"

#include "core/Enums.h"
#include "download/engine/EngineLog.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr std::size_t kMostChunksWaitingForDisk = 500;
constexpr std::uint32_t kStabilityBeforeProbe = 2;
constexpr std::uint64_t kBytesInKilobyte = 1000;

constexpr double kStableDeviation = 0.1;
constexpr double kTolerance = 0.1;
constexpr double kToleranceWhileProbing = 0.05;

std::uint64_t fractionOf(std::uint64_t value, double fraction)
{
    return static_cast<std::uint64_t>(static_cast<double>(value) * fraction);
}

/// More threads take longer to show the effect of a change.
std::uint32_t stepsToSettle(std::uint32_t activeThreads)
{
    return activeThreads / 4 + 4;
}

} // namespace

AdaptiveDecision AdaptiveThreadController::step(const Observation& observation)
{
    record(takeSample(observation));
    if (++stepsSinceDecision_ <= stepsToSettle(observation.activeThreads))
        return AdaptiveDecision::NoChange;

    AdaptiveDecision decision = AdaptiveDecision::RemoveThread;
    if (observation.chunksWaitingForDisk > kMostChunksWaitingForDisk)
        state_ = State::Damp;
    else if (isStable())
        decision = decide();
    else
        return AdaptiveDecision::NoChange;

    stepsSinceDecision_ = 0;
    return withinLimits(decision, observation);
}

/// The clock counts whole seconds, so a further step within the same second samples 0.
std::uint64_t AdaptiveThreadController::takeSample(const Observation& observation)
{
    if (observation.now == lastTime_)
        return 0;
    const std::uint64_t rate =
        lastTime_ ? (observation.totalReceived - lastTotal_) / (observation.now - *lastTime_).count() : 0;
    lastTime_ = observation.now;
    lastTotal_ = observation.totalReceived;
    return rate / kBytesInKilobyte;
}

void AdaptiveThreadController::record(std::uint64_t sample)
{
    const std::size_t place = sampleCount_++ % kWindowSize;
    samples_[place] = sample;
    average_ = meanOf(samples_);
    averages_[place] = average_;
}

std::uint64_t AdaptiveThreadController::meanOf(const Window& window) const
{
    return std::reduce(window.begin(), window.end()) / std::min(sampleCount_, window.size());
}

bool AdaptiveThreadController::isStable() const
{
    Window squares{};
    std::ranges::transform(averages_, squares.begin(), [](std::uint64_t average) { return average * average; });
    const std::uint64_t mean = meanOf(averages_);
    const std::uint64_t threshold = fractionOf(mean, kStableDeviation);
    return meanOf(squares) - mean * mean <= threshold * threshold;
}

AdaptiveThreadController::Divergence AdaptiveThreadController::divergence() const
{
    const bool probing = state_ == State::ProbeExcite || state_ == State::ProbeDamp;
    const std::uint64_t tolerance = fractionOf(reference_, probing ? kToleranceWhileProbing : kTolerance);
    if (average_ > reference_ + tolerance)
        return Divergence::Positive;
    return average_ + tolerance < reference_ ? Divergence::Negative : Divergence::Equal;
}

AdaptiveDecision AdaptiveThreadController::decide()
{
    using enum State;
    using enum AdaptiveDecision;
    struct Transition {
        State next;
        AdaptiveDecision decision;
    };

    // The throughput rose, fell, stayed.
    static constexpr Transition kTransitions[][3] = {
        {{Damp, RemoveThread}, {Excite, AddThread}, {Damp, RemoveThread}}, // Damp
        {{Excite, AddThread}, {Damp, RemoveThread}, {Nop, NoChange}},      // Nop
        {{Excite, AddThread}, {Damp, RemoveThread}, {Nop, NoChange}},      // Excite
        {{Excite, AddThread}, {Nop, RemoveThread}, {Nop, RemoveThread}},   // ProbeExcite
        {{Damp, RemoveThread}, {Nop, AddThread}, {Damp, RemoveThread}},    // ProbeDamp
    };

    const Divergence change = divergence();
    reference_ = average_;
    if (state_ == Nop && change == Divergence::Equal) {
        ++stability_;
        engineLog().trace(L"the stability count is %d", stability_);
    } else {
        stability_ = 0;
    }
    if (stability_ >= kStabilityBeforeProbe)
        return probe();

    const Transition& transition = kTransitions[toUnderlying(state_)][toUnderlying(change)];
    state_ = transition.next;
    return transition.decision;
}

AdaptiveDecision AdaptiveThreadController::probe()
{
    const bool damp = lastProbe_ == State::ProbeExcite;
    engineLog().trace(L"probe %s the system - %d", damp ? L"damping" : L"exciting", stability_);
    state_ = lastProbe_ = damp ? State::ProbeDamp : State::ProbeExcite;
    stability_ = 0;
    return damp ? AdaptiveDecision::RemoveThread : AdaptiveDecision::AddThread;
}

AdaptiveDecision AdaptiveThreadController::withinLimits(AdaptiveDecision decision, const Observation& observation)
{
    if ((decision == AdaptiveDecision::AddThread && observation.activeThreads >= observation.maxThreads) ||
        (decision == AdaptiveDecision::RemoveThread && observation.activeThreads <= 1)) {
        state_ = State::Nop;
        return AdaptiveDecision::NoChange;
    }
    return decision;
}
