#pragma once

#include "download/assets/AssetBase.h"
#include "download/package/FileDownloader.h"
#include "download/package/FileExtractManager.h"
#include "download/package/PDMStatusBoard.h"
#include "download/package/PDMWorkflowGenerator.h"
#include "download/validation/ValidatorBase.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zerva::PackageDownloadManager {

enum class PDMClientAction { Pause, Resume, Cancel };

/// The states of one download, and what they hand on to each other. It reports to the status board.
/// Its instance calls it under the instance lock; only interrupt() and extractedEntries() need none.
class PDMWorkflowManager {
public:
    /// `wake` is set when a state that was waiting has something to do.
    PDMWorkflowManager(PDMStatusBoard& board, Event& wake);
    ~PDMWorkflowManager() { shutDown(); }

    PDMInputStruct& request() noexcept { return request_; }

    /// Before each start. The position in the list of states is kept.
    bool prepareWorkflowFolders();

    /// Runs the current state as far as it gets without waiting; after the last it publishes the final status.
    /// True when the next state can run at once.
    bool handleState() noexcept;

    void handleClientAction(PDMClientAction action);

    /// Announces a cancel: the current state gives up as soon as it can, and reports nothing.
    void interrupt() noexcept { downloader_.interrupt(); }
    bool isInterrupted() const noexcept { return downloader_.isInterrupted(); }

    /// Ends every thread, and removes a temporary folder.
    void shutDown() noexcept;

    ArchiveEntryNames extractedEntries() const { return extraction_.entryNames(); }

private:
    bool runState(PDMWorkflowState state);
    bool downloadManifest();
    bool parseDownloadManifest();
    bool downloadValidationData();
    bool loadValidationData();
    bool skipAssetIfValid();
    bool startExtraction();
    bool downloadAsset();
    bool awaitExtraction();
    bool validateAssetSignature();
    bool runAssetActions();

    bool prepareTemporaryFolder();
    bool prepareSingleFile();
    bool readManifest();
    bool readValidationData();
    bool nameAssetFile();
    std::wstring inWorkFolder(std::wstring_view name) const;

    FileOrder orderFor(const std::wstring& url, const std::wstring& fileName) const;
    FileOrder assetOrder();

    /// The file's size, once it is complete.
    std::optional<std::uint64_t> driveFileDownload();
    void abandonFileDownload() noexcept;

    std::optional<PDMWorkflowState> currentState() const noexcept;
    void completeWorkflowState();
    void updateWorkflowPercent(std::int32_t statePercent);
    void publishExtractedBytes();
    PDMStatus finalStatus() const noexcept;

    /// These answer false, as a state does that has not finished.
    bool reportDownloadError(const DLEErrorInfo& cause);
    bool reportFailure(PDMErrorType type, std::wstring message = {});
    bool reportPDMError(PDMErrorInfo error, std::optional<std::uint32_t> extendedCode);

    PDMStatusBoard& board_;
    PDMInputStruct request_;
    std::span<const PDMWorkflowStep> steps_;
    std::size_t stepIndex_ = 0;
    std::int32_t basePercent_ = 0;

    std::wstring temporaryFolder_;
    std::wstring workFolder_;
    std::wstring assetURL_;
    std::wstring assetHeadURL_;
    std::wstring assetFileName_;

    std::unique_ptr<AssetBase> asset_;
    std::unique_ptr<ValidatorBase> validator_;
    FileExtractManager extraction_;
    FileDownloader downloader_;
};

} // namespace zerva::PackageDownloadManager
