#pragma once

#include <optional>
#include <string>

namespace HardwareUtils {

/// This machine as the JSON text that requirement scripts read; every leaf is a string, and what cannot be measured is
/// left out. A copy is left as "hardwareConfig.json" in the temporary folder's "Quarrendel\KRQ", unless a link stands
/// anywhere on that way. The content of a file "HWCheckMarker.trace" there takes the place of the whole summary.
///
/// Empty only when an exception ended the work. Any thread may call; it can take several seconds.
std::optional<std::wstring> FetchHardwareSummary() noexcept;

} // namespace HardwareUtils
