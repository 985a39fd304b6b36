#pragma once

#include "core/sync/Event.h"

#include <atomic>
#include <cstdint>

enum class JobState { Running, PauseRequested, StopRequested };

/// What the worker does with a job after a run.
enum class JobResult {
    Finished,      ///< Deletes it.
    Unrecoverable, ///< Deletes it; the error that it stored will end the download.
    Failed,        ///< Queues it again after a moment.
    BackOff,       ///< Queues it again, and pauses until the monitor has waited for the server.
    Interrupted,   ///< Queues it again.
};

/// Work for a WorkerThread. Other threads only set its state.
class BaseJob {
public:
    explicit BaseJob(std::uint32_t segmentIndex) noexcept : id_(segmentIndex) {}
    BaseJob(const BaseJob&) = delete;
    BaseJob& operator=(const BaseJob&) = delete;
    virtual ~BaseJob() = default;

    /// `interrupted` is signalled after the state has left JobState::Running. Every long wait must end on it.
    virtual JobResult execute(std::uint32_t threadNumber, const Event& interrupted) = 0;

    std::uint32_t id() const noexcept { return id_; }

    JobState state() const noexcept { return state_; }
    void setState(JobState state) noexcept { state_ = state; }

private:
    const std::uint32_t id_;
    std::atomic<JobState> state_ = JobState::Running;
};
