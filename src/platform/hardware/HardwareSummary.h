#pragma once

#include "core/sync/Event.h"

#include <optional>
#include <string>

namespace HardwareUtils {

/// This machine as the JSON text that requirement scripts read; every leaf is a string, and what cannot be measured is
/// left out. A copy is left as "hardwareConfig.json" in the temporary folder's "Quarrendel\KRQ", unless a link stands
/// anywhere on that way or the file has another name. The content of a file "HWCheckMarker.trace" there takes the
/// place of the whole summary.
///
/// Each probe that asks a service or loads a library has a limit of its own, and `stop` ends the wait for it at once.
/// Empty when an exception ended the work, or `stop` was set before it was done. Any thread may call; it can take
/// several seconds.
std::optional<std::wstring> FetchHardwareSummary(const Event* stop = nullptr) noexcept;

} // namespace HardwareUtils
