#pragma once

#include "core/sync/NamedLock.h"

#include <activscp.h>

/// Lets the thread that waits for a script end the engine that runs it. The script's thread and the waiting thread
/// share it, so that it outlives whichever of them lets go first.
///
/// The engine stays the script's thread's own: that thread attaches it just before the script runs, and detaches it
/// before closing it, so the waiting thread never touches an engine that is gone, and never holds one.
class ScriptInterrupt {
public:
    /// On the script's thread. False when the script was already stopped, so that it never begins.
    [[nodiscard]] bool attach(IActiveScript& engine) noexcept;
    void detach() noexcept;

    /// From any thread, once the wait for the script is given up: asks the attached engine to end its script, and logs
    /// what it answers. An engine that cannot do so leaves its script to run on alone.
    void interrupt() noexcept;

private:
    NamedLock lock_{L"ScriptInterrupt"};
    IActiveScript* engine_ = nullptr; // borrowed from the script's thread; under lock_
    bool interrupted_ = false;        // under lock_
};
