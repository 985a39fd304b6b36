#pragma once

#include "download/engine/DLEErrorInfo.h"

#include <cstdint>
#include <string_view>

enum class EngineState : std::uint32_t {
    Pausing = 0,
    Paused = 1,
    Stopping = 2, ///< Also while the finished file gets its name.
    Stopped = 3,
    Running = 4,
    Complete = 5,
    RenameFailed = 6,
    Failed = 7,
};

struct DLEProgressInfo {
    /// Written and accepted. With EngineState::Complete it is exactly what the server sent.
    std::uint64_t bytesOnDisk = 0;
    EngineState engineState = EngineState::Stopped;
};

/// A whole segment. The bytes are valid only during the call.
struct DLESegment {
    std::uint32_t index = 0;
    std::string_view bytes;
};

/// Listens to a download. The calls come on the engine's threads, and during start() on the caller's. They must neither
/// call the engine nor wait for a thread that does.
class IDleIntercept {
public:
    /// The segment's last byte has arrived, or was found on disk by a resumed download. False has it fetched again.
    /// Several threads call this at once, so that hashing runs in parallel; the other calls come one at a time.
    virtual bool onSegmentReceived(const DLESegment& segment) = 0;

    /// The segment can be read from the partial file. False has it fetched again.
    /// A single stream that starts over announces its segments again.
    virtual bool onSegmentWritten(const DLESegment& segment) = 0;

    /// The engine has paused, or has ended for good.
    virtual void onError(const DLEErrorInfo& error) = 0;

    /// Five times a second, and at once with EngineState::Complete, by when the file is closed and in its place.
    virtual void onProgress(const DLEProgressInfo& progress) = 0;

protected:
    ~IDleIntercept() = default;
};
