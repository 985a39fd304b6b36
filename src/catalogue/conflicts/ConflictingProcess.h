#pragma once

#include "catalogue/conflicts/ConflictingProcessInfo.h"

#include <string>
#include <string_view>
#include <vector>

/// Finds the running programs that stand in a product's way. Stateless: any thread may call.
namespace ConflictingProcess {

struct CheckOptions {
    /// Asks the programs that their record marks as safe to stop to quit, and then kills them. That takes seconds.
    bool terminationAllowed = false;

    /// The report also names the programs that were stopped.
    bool reportTerminated = false;
};

struct CheckResult {
    bool stillRunning = false;
    std::wstring report{}; ///< An <errorData> document, or empty when there is nothing to report.
};

/// Throws Status::XmlError for a text that is not XML.
std::vector<ConflictingProcessInfo> parseConflictingProcessXml(std::wstring_view xml);

/// Programs in the library's own folder never conflict. Throws Status::Unexpected when processes cannot be listed.
CheckResult checkConflictingProcesses(const std::vector<ConflictingProcessInfo>& records, CheckOptions options = {});

} // namespace ConflictingProcess
