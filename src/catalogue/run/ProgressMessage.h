#pragma once

#include "catalogue/run/PackageTask.h"
#include "core/Status.h"

#include <cstdint>
#include <string>

enum class ProgressMessageType : std::uint32_t {
    TaskDone = 2,
    TaskProgress = 3,
    TaskFailed = 4,
    TaskSoftFailed = 5, ///< A task of a soft dependency failed, or was passed over after such a failure.
    TaskWaiting = 6,
    ExtraPoint = 7, ///< A product's description has arrived.
    Tick = 8,       ///< A product's description is still on its way.
    WorkflowFailed = 9,
    WorkflowWaiting = 10,
    Cancelled = 11,
    AnalyticsEvent = 14,
};

/// What one of a run's threads has to report.
struct ProgressMessage {
    PackageInfo* package = nullptr; ///< Null when it is about the whole run.
    TaskKind kind = TaskKind::None;
    ProgressMessageType type{};
    Status code = Status::Success;
    std::uint64_t bytes = 0; ///< Since the task's previous message.
    float rate = 0;          ///< In KiB a second.
    std::wstring message{};
};

/// Where those reports go. Any thread may post, and posting never waits for the client.
class ProgressSink {
public:
    virtual void postMessage(ProgressMessage message) = 0;

protected:
    ~ProgressSink() = default;
};
