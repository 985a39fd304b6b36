#include "download/package/PDMWorkflowGenerator.h"

namespace zerva::PackageDownloadManager {
namespace {

using enum PDMWorkflowState;

// clang-format off
constexpr PDMWorkflowStep kManifestByUrl[] = {
    {DownloadManifest, 5}, {ParseManifest}, {DownloadValidationData, 5}, {LoadValidationData},
    {DownloadAsset, 70}, {RunActions, 20}, {End}};

constexpr PDMWorkflowStep kSingleFile[] = {
    {DownloadAsset, 100}, {CheckSignature}, {End}};

constexpr PDMWorkflowStep kPackage[] = {
    {ParseManifest}, {DownloadValidationData, 5}, {LoadValidationData}, {SkipValidAsset},
    {DownloadAsset, 95}, {RunActions}, {End}};

constexpr PDMWorkflowStep kOverlappedPackage[] = {
    {ParseManifest}, {DownloadValidationData, 5}, {LoadValidationData}, {SkipValidAsset},
    {StartExtraction}, {DownloadAsset, 95}, {AwaitExtraction}, {RunActions}, {End}};
// clang-format on

} // namespace

std::span<const PDMWorkflowStep> PDMWorkflowGenerator::generateWorkflow(PDMWorkflowType type) noexcept
{
    switch (type) {
    case PDMWorkflowType::ManifestByUrl:
        return kManifestByUrl;
    case PDMWorkflowType::SingleFile:
        return kSingleFile;
    case PDMWorkflowType::Package:
        return kPackage;
    case PDMWorkflowType::OverlappedPackage:
        return kOverlappedPackage;
    }
    return {};
}

} // namespace zerva::PackageDownloadManager
