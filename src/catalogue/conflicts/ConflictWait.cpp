#include "catalogue/conflicts/ConflictWait.h"

#include "core/Exceptions.h"

void waitUntilNoProcessConflicts(const std::vector<ConflictingProcessInfo>& records,
                                 ConflictingProcess::CheckOptions options, RunState& state, ProgressSink& progress,
                                 const LogChannel& log)
{
    for (bool goesOn = !state.isCancelled(); goesOn;) {
        const auto conflicts = ConflictingProcess::checkConflictingProcesses(records, options);
        if (!conflicts.stillRunning)
            return;

        log.error(L"Conflicting processes found running. Conflicting Processes '%s'", conflicts.report);
        goesOn = state.waitForUser([&] {
            progress.postMessage({.kind = TaskKind::Download,
                                  .type = ProgressMessageType::WorkflowWaiting,
                                  .code = Status::ConflictingProcesses,
                                  .message = conflicts.report});
        });
    }
    log.debug(L"Stopping workflow as cancel received.");
    throw JV::EException();
}
