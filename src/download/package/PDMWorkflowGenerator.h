#pragma once

#include "download/package/PDMInputStruct.h"

#include <cstdint>
#include <span>

namespace zerva::PackageDownloadManager {

enum class PDMWorkflowState : std::uint32_t {
    DownloadManifest = 0,
    ParseManifest = 1,
    DownloadValidationData = 2,
    LoadValidationData = 3,
    SkipValidAsset = 4,
    StartExtraction = 5,
    DownloadAsset = 6,
    AwaitExtraction = 7,
    CheckSignature = 8,
    RunActions = 9,
    End = 10,
};

struct PDMWorkflowStep {
    PDMWorkflowState state;

    /// Its share of the overall percentage.
    std::int32_t weight = 0;
};

namespace PDMWorkflowGenerator {

/// Empty for an unknown type.
std::span<const PDMWorkflowStep> generateWorkflow(PDMWorkflowType type) noexcept;

} // namespace PDMWorkflowGenerator
} // namespace zerva::PackageDownloadManager
