#pragma once

#include "catalogue/conflicts/ConflictingProcess.h"
#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunState.h"
#include "core/log/LogChannel.h"

/// Returns once none of the programs runs. Until then it reports them as what the whole run waits for, and looks again
/// at every resume. Throws JV::EException when the run is, or becomes, cancelled.
void waitUntilNoProcessConflicts(const std::vector<ConflictingProcessInfo>& records,
                                 ConflictingProcess::CheckOptions options, RunState& state, ProgressSink& progress,
                                 const LogChannel& log);
