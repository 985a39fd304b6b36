#include "download/package/PDMWorkflowManager.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/package/PDMLog.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/PrivateFolders.h"
#include "platform/fs/TempFiles.h"

#include <algorithm>
#include <stdexcept>

namespace zerva::PackageDownloadManager {
namespace {

using enum PDMWorkflowState;

std::wstring prefixErrorCode(std::wstring_view prefix, std::int64_t code, std::wstring_view message)
{
    return concat(prefix, L":", std::to_wstring(code), message.empty() ? L"" : L",", message);
}

PDMErrorType errorTypeOf(DLEErrorCode code) noexcept
{
    switch (code) {
    case DLEErrorCode::TargetExists:
    case DLEErrorCode::PathTooLong:
    case DLEErrorCode::InvalidPath:
    case DLEErrorCode::FileSystem:
        return PDMErrorType::WriteFailed;
    case DLEErrorCode::TooLarge:
        return PDMErrorType::BadManifest;
    case DLEErrorCode::SegmentValidation:
    case DLEErrorCode::ServerUnreachable:
    case DLEErrorCode::ConnectionLost:
    case DLEErrorCode::DiskFull:
    case DLEErrorCode::AccessDenied:
    case DLEErrorCode::FilePartNotSupported:
    case DLEErrorCode::InvalidInput:
    case DLEErrorCode::ProxyAuthentication:
    case DLEErrorCode::NotFound:
        return static_cast<PDMErrorType>(code);
    default:
        return PDMErrorType::DownloadFailed;
    }
}

} // namespace

PDMWorkflowManager::PDMWorkflowManager(PDMStatusBoard& board, Event& wake)
    : board_(board), extraction_(wake), downloader_(wake)
{
}

bool PDMWorkflowManager::prepareWorkflowFolders()
{
    // A position means nothing in the list of another type, whose states would miss what the earlier ones provide.
    if (const auto steps = PDMWorkflowGenerator::generateWorkflow(request_.workflowType);
        steps.data() != steps_.data()) {
        abandonFileDownload();
        steps_ = steps;
        stepIndex_ = 0;
        basePercent_ = 0;
        asset_.reset();
        validator_.reset();
    }
    downloader_.clearInterrupt();
    workFolder_ = request_.operationLocation;

    switch (request_.workflowType) {
    case PDMWorkflowType::ManifestByUrl:
        return prepareTemporaryFolder();
    case PDMWorkflowType::SingleFile:
        return prepareSingleFile();
    case PDMWorkflowType::Package:
    case PDMWorkflowType::OverlappedPackage:
        if (FileUtils::PathExists(workFolder_))
            return true;
        getPDMLogger().trace(L"operation location does not exist.");
        return false;
    }
    return true;
}

bool PDMWorkflowManager::prepareTemporaryFolder()
{
    // A restart needs what the earlier states have left there, in the folder that it made.
    if (!temporaryFolder_.empty()) {
        workFolder_ = temporaryFolder_;
        return openWorkFolder(workFolder_) || createWorkFolder(workFolder_) ||
               refuse(L"Failed to create directory at %s", workFolder_);
    }

    const std::optional<std::wstring> temp = makeTempFolder();
    if (!temp)
        return refuse(L"Failed to get temp location for download operations");
    std::wstring guid;
    try {
        guid = StringUtils::CreateGUIDString();
        getPDMLogger().trace(L"GUID String generated for download operations is %s", guid);
    } catch (const std::runtime_error&) {
        return refuse(L"Failed to generate GUIDString for download operations");
    }
    workFolder_ = FileUtils::JoinPath(*temp, guid);
    const std::optional<std::wstring> folder = makeTempWorkFolder(
        {.nameOf = [&](int attempt) { return attempt == 0 ? guid : StringUtils::CreateGUIDString(); }});
    if (!folder)
        return refuse(L"Failed to create directory at %s", workFolder_);
    workFolder_ = *folder;
    temporaryFolder_ = *folder;
    return true;
}

bool PDMWorkflowManager::prepareSingleFile()
{
    assetURL_ = request_.initiatorURL;
    assetHeadURL_ = request_.headCallURL;
    if (!nameAssetFile())
        return false;
    if (FileUtils::PathExists(workFolder_))
        return true;
    getPDMLogger().trace(L"operation location does not exist so making one.");
    return FileUtils::CreateDirectoryAtPath(workFolder_) ||
           refuse(L"Filed to create directory at path: %s", workFolder_);
}

bool PDMWorkflowManager::handleState() noexcept
try {
    const std::optional<PDMWorkflowState> state = currentState();
    if (!state) {
        board_.setStatus(finalStatus());
        return false;
    }
    if (!runState(*state))
        return false;
    completeWorkflowState();
    return true;
} catch (...) {
    // Most likely memory has run out, so the failure is reported without any.
    abandonFileDownload();
    board_.update([](PDMStatusBlock& block) {
        block.status = PDMStatus::Failed;
        block.error = {.errorType = PDMErrorType::DownloadFailed, .retryable = false};
    });
    return false;
}

void PDMWorkflowManager::handleClientAction(PDMClientAction action)
{
    const std::optional<PDMWorkflowState> state = currentState();
    if (!state) {
        getPDMLogger().trace(L"State machine is going to end so no need to handle any client action on that.");
        return;
    }

    const bool isDownloading = state == DownloadManifest || state == DownloadValidationData || state == DownloadAsset;
    switch (action) {
    case PDMClientAction::Pause:
        if (isDownloading)
            downloader_.pause();
        break;
    case PDMClientAction::Cancel:
        if (isDownloading)
            abandonFileDownload();
        break;
    case PDMClientAction::Resume:
        if (isDownloading)
            request_.preferences.singleStream = state == DownloadValidationData;
        downloader_.resume(request_.preferences.proxyUser, request_.preferences.proxyPassword);
        break;
    }
}

void PDMWorkflowManager::shutDown() noexcept
{
    abandonFileDownload();
    extraction_.stopAndWait();
    try {
        if (const std::wstring folder = std::exchange(temporaryFolder_, {});
            !folder.empty() && FileUtils::DeleteDirectory(folder, {.recursive = true, .clearReadOnly = true}))
            removeDriveTempFolderAbove(folder);
    } catch (const std::bad_alloc&) {
        // A folder left among the temporary files harms nobody.
    }
}

void PDMWorkflowManager::abandonFileDownload() noexcept
{
    extraction_.requestStop();
    downloader_.closeFileDownloader();
}

std::optional<PDMWorkflowState> PDMWorkflowManager::currentState() const noexcept
{
    return stepIndex_ < steps_.size() ? std::optional(steps_[stepIndex_].state) : std::nullopt;
}

void PDMWorkflowManager::completeWorkflowState()
{
    if (const std::int32_t weight = steps_[stepIndex_].weight; weight != 0) {
        updateWorkflowPercent(100);
        basePercent_ += weight;
    }
    ++stepIndex_;
}

void PDMWorkflowManager::updateWorkflowPercent(std::int32_t statePercent)
{
    const std::int32_t percent = basePercent_ + statePercent * steps_[stepIndex_].weight / 100;
    board_.update([percent](PDMStatusBlock& block) { block.percent = std::max(block.percent, percent); });
}

void PDMWorkflowManager::publishExtractedBytes()
{
    board_.update([this](PDMStatusBlock& block) { block.extractedBytes = extraction_.extractedBytes(); });
}

PDMStatus PDMWorkflowManager::finalStatus() const noexcept
{
    if (request_.workflowType != PDMWorkflowType::OverlappedPackage)
        return PDMStatus::Complete;
    return extraction_.state() == ExtractionState::Completed ? PDMStatus::CompleteAndExtracted
                                                             : PDMStatus::CompleteNotExtracted;
}

bool PDMWorkflowManager::reportDownloadError(const DLEErrorInfo& cause)
{
    if (cause.code == DLEErrorCode::TargetExists) {
        getPDMLogger().info(L"File already exist. This should not happen because packages is downloaded in new GUID "
                            L"folder and file is send by client so should not be there already.");
    }

    // With the dead engine gone, a restart fetches the file again instead of finding the old error.
    if (!cause.retryable)
        abandonFileDownload();
    return reportPDMError({.errorType = errorTypeOf(cause.code),
                           .retryable = cause.retryable,
                           .message = prefixErrorCode(L"G", static_cast<std::int32_t>(cause.code), L""),
                           .detail = downloader_.url()},
                          cause.extendedCode);
}

bool PDMWorkflowManager::reportFailure(PDMErrorType type, std::wstring message)
{
    return reportPDMError({.errorType = type, .retryable = false, .message = std::move(message)}, std::nullopt);
}

bool PDMWorkflowManager::reportPDMError(PDMErrorInfo error, std::optional<std::uint32_t> extendedCode)
{
    if (isInterrupted())
        return false;
    if (extendedCode)
        error.message = prefixErrorCode(L"PS", *extendedCode, error.message);
    error.message = prefixErrorCode(L"P", static_cast<std::int32_t>(error.errorType), error.message);
    board_.update([&](PDMStatusBlock& block) {
        block.status = error.retryable ? PDMStatus::PausedByError : PDMStatus::Failed;
        block.extendedCode = extendedCode.value_or(block.extendedCode);
        block.error = std::move(error);
    });
    return false;
}

} // namespace zerva::PackageDownloadManager
