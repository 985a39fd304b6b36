#include "download/package/PDMWorkflowManager.h"

#include "core/DocumentLimits.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "download/assets/AssetFactory.h"
#include "download/package/PDMLog.h"
#include "download/validation/ValidatorFactory.h"
#include "platform/crypto/Authenticode.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/SystemVersion.h"

// Each state answers whether it has finished. One that has not is entered again, unless it has reported an error.
namespace zerva::PackageDownloadManager {
namespace {

constexpr const wchar_t* kManifestFileName = L"manifest.xml";
constexpr const wchar_t* kValidationFileName = L"validation.xml";

std::wstring withoutExtension(const std::wstring& fileName)
{
    return fileName.substr(0, fileName.rfind(L'.'));
}

bool finished(LogFormat<> message)
{
    getPDMLogger().trace(message);
    return true;
}

} // namespace

bool PDMWorkflowManager::runState(PDMWorkflowState state)
{
    switch (state) {
    case PDMWorkflowState::DownloadManifest:
        return downloadManifest() && finished(L"DOWNLOAD_ASSET_MANIFEST done");
    case PDMWorkflowState::ParseManifest:
        return parseDownloadManifest() && finished(L"Pasring manifest state done");
    case PDMWorkflowState::DownloadValidationData:
        return downloadValidationData() && finished(L"DOWNLOAD_ASSET_VALIDATION state done");
    case PDMWorkflowState::LoadValidationData:
        return loadValidationData() && finished(L"validation parsing done done");
    case PDMWorkflowState::SkipValidAsset:
        return skipAssetIfValid();
    case PDMWorkflowState::StartExtraction:
        return startExtraction() && finished(L"asset overlapped extraction started");
    case PDMWorkflowState::DownloadAsset:
        return downloadAsset() && finished(L"Asset download state done");
    case PDMWorkflowState::AwaitExtraction:
        return awaitExtraction() && finished(L"asset overlapped extraction completed");
    case PDMWorkflowState::CheckSignature:
        return validateAssetSignature() && finished(L"asset signature validation done");
    case PDMWorkflowState::RunActions:
        return runAssetActions() && finished(L"asset execution state done");
    case PDMWorkflowState::End:
        break;
    }
    return true;
}

bool PDMWorkflowManager::downloadManifest()
{
    if (downloader_.state() == FileDownloaderState::NotSetUp) {
        FileOrder order = orderFor(request_.initiatorURL, kManifestFileName);
        order.input.preferences.singleStream = true;
        order.input.preferences.largestStream = kLargestDocument;
        downloader_.setUp(std::move(order));
    }
    return driveFileDownload().has_value();
}

bool PDMWorkflowManager::parseDownloadManifest()
{
    return readManifest() || reportFailure(PDMErrorType::BadManifest);
}

bool PDMWorkflowManager::readManifest()
{
    XMLParser manifest;
    if (request_.workflowType == PDMWorkflowType::ManifestByUrl) {
        if (const std::wstring path = inWorkFolder(kManifestFileName); !manifest.initWithXMLPath(path))
            return refuse(L"Could not init xml parser with download manifest file at %s", path);
    } else if (!manifest.initWithXMLString(request_.initiatorData)) {
        return refuse(L"Could not init xml parser with download manifest XML at %s", request_.initiatorData);
    }
    if (!manifest.nodeExistsXQuery(L"//manifest/version"))
        return refuse(L"Could not find manifest version");

    const XMLNodeList assets = manifest.getNodeListForXQuery(L"//manifest/asset_list/asset");
    if (assets.empty())
        return refuse(L"Could not find the asset info in manifest file");
    for (const XMLNode& element : assets) {
        asset_ = AssetFactory::createAsset(element, request_.baseURL);
        if (!asset_)
            return refuse(L"This asset type is not supported");
        board_.update([this](PDMStatusBlock& block) { block.assetSize = asset_->size(); });
    }
    return true;
}

bool PDMWorkflowManager::downloadValidationData()
{
    if (downloader_.state() == FileDownloaderState::NotSetUp) {
        FileOrder order = orderFor(asset_->getValidationDataPath(), kValidationFileName);
        DLEPreferences& preferences = order.input.preferences;
        preferences.singleStream = true;
        preferences.largestStream = kLargestDocument;
        preferences.overlappedExtraction = false;
        if (request_.sendUserAgent)
            preferences.extraHeaders[L"User-Agent"] = buildUserAgent();
        downloader_.setUp(std::move(order));
    }
    return driveFileDownload().has_value();
}

bool PDMWorkflowManager::loadValidationData()
{
    assetURL_ = asset_->getAssetPath();
    if (!assetURL_.starts_with(L"http"))
        assetURL_.insert(0, request_.initiatorURL.substr(0, request_.initiatorURL.rfind(L'/')));
    if (!readValidationData() || !nameAssetFile())
        return reportFailure(PDMErrorType::BadManifest);

    asset_->setLocalPaths(inWorkFolder(assetFileName_), request_.operationLocation);
    getPDMLogger().trace(L"Download Start %s", withoutExtension(assetFileName_));
    return true;
}

bool PDMWorkflowManager::readValidationData()
{
    validator_ = ValidatorFactory().createFromPath(inWorkFolder(kValidationFileName));
    if (!validator_) {
        getPDMLogger().warn(kManagerComponent, L"Validation data for asset sequence number %u could not be initialized",
                            asset_->getSequenceNumber());
        return false;
    }
    return validator_->getTotalSize() == asset_->size() ||
           refuse(L"The size of asset does not match with the size in the validator");
}

bool PDMWorkflowManager::nameAssetFile()
{
    assetFileName_ = request_.targetFileName;
    if (!assetFileName_.empty())
        return true;

    // The URL comes from outside, and this name is where files are deleted and written.
    assetFileName_ = assetURL_.substr(assetURL_.rfind(L'/') + 1);
    return FileUtils::IsPlainName(assetFileName_) || refuse(L"The URL %s does not end in a file name", assetURL_);
}

bool PDMWorkflowManager::skipAssetIfValid()
{
    const std::wstring path = inWorkFolder(assetFileName_);
    if (!validator_->isAssetValid(path, [this] { return isInterrupted(); })) {
        if (isInterrupted())
            return false;
        FileUtils::DeleteFileAtPath(path, true);
        return true;
    }
    getPDMLogger().info(L"Asset is already downloaded and validated at '%s'", path);

    // After an overlapped download the caller takes a partial file for the archive, so none may be left lying about.
    if (request_.workflowType == PDMWorkflowType::OverlappedPackage)
        FileUtils::DeleteFileAtPath(concat(path, kPartialFileSuffix), true);
    while (steps_[stepIndex_ + 1].state != PDMWorkflowState::RunActions)
        completeWorkflowState();
    return true;
}

bool PDMWorkflowManager::startExtraction()
{
    // Without it the download is still of use: the caller unpacks the archive afterwards.
    extraction_.startExtraction({.archivePath = concat(inWorkFolder(assetFileName_), kPartialFileSuffix),
                                 .archiveSize = asset_->size(),
                                 .segmentSize = effectiveSegmentSize(validator_->getSegmentSize()),
                                 .destination = request_.extractionFolder,
                                 .compressionMode = request_.compressionMode});
    return true;
}

bool PDMWorkflowManager::downloadAsset()
{
    if (downloader_.state() == FileDownloaderState::NotSetUp)
        downloader_.setUp(assetOrder());

    const std::optional<std::uint64_t> size = driveFileDownload();
    publishExtractedBytes();
    if (!size)
        return false;

    // Every segment of a file that ends early, but between two segments, is valid.
    if (asset_ && *size != asset_->size()) {
        logError(L"The server sent %llu bytes of an asset of %llu", *size, asset_->size());
        for (const std::wstring_view suffix : {std::wstring_view(), kPartialFileSuffix})
            FileUtils::DeleteFileAtPath(concat(inWorkFolder(assetFileName_), suffix), true);
        return reportDownloadError({.code = DLEErrorCode::SegmentValidation, .retryable = false});
    }
    extraction_.reportAllSegments();
    return true;
}

bool PDMWorkflowManager::awaitExtraction()
{
    const bool isOver = !extraction_.isActive();
    publishExtractedBytes();
    return isOver;
}

bool PDMWorkflowManager::validateAssetSignature()
{
    if (!request_.validateAssetSignature)
        return true;
    const std::wstring signers = GetSignerNames(inWorkFolder(assetFileName_));
    if (!signers.empty()) {
        if (isExpectedPublisher(signers))
            return true;
        getPDMLogger().error(L"validateAssetSignature",
                             L"Kiv Helper: Process certificate didnt match to Zerva certificate!");
    }
    return reportFailure(PDMErrorType::UnexpectedPublisher, signers);
}

bool PDMWorkflowManager::runAssetActions()
{
    const std::wstring name = withoutExtension(assetFileName_);
    getPDMLogger().trace(L"Download END %s", name);
    getPDMLogger().trace(L"Extraction Start %s", name);
    if (asset_->executeActions() == ActionResult::Failed)
        return reportFailure(PDMErrorType::ActionFailed);
    getPDMLogger().trace(L"Extraction End %s", name);
    return true;
}

std::wstring PDMWorkflowManager::inWorkFolder(std::wstring_view name) const
{
    return FileUtils::JoinPath(workFolder_, name);
}

FileOrder PDMWorkflowManager::orderFor(const std::wstring& url, const std::wstring& fileName) const
{
    return {.input = {.serverfullpath = url,
                      .targetFolder = workFolder_,
                      .targetFileName = fileName,
                      .preferences = request_.preferences}};
}

FileOrder PDMWorkflowManager::assetOrder()
{
    FileOrder order = orderFor(assetURL_, assetFileName_);
    order.input.serverfullpathForHeadCall = assetHeadURL_;
    order.expectedSize = asset_ ? asset_->size() : request_.expectedSize;
    order.input.declaredSize = order.expectedSize;
    order.validator = validator_.get();
    if (validator_)
        order.input.preferences.segmentSize = validator_->getSegmentSize();
    if (extraction_.isActive())
        order.extraction = &extraction_;
    return order;
}

std::optional<std::uint64_t> PDMWorkflowManager::driveFileDownload()
{
    if (downloader_.state() <= FileDownloaderState::ReadyToStart &&
        !(downloader_.initialize() && downloader_.start())) {
        reportDownloadError(downloader_.engineError());
        return std::nullopt;
    }

    switch (downloader_.state()) {
    case FileDownloaderState::Downloading:
        updateWorkflowPercent(downloader_.percent());
        return std::nullopt;
    case FileDownloaderState::RetryableError:
    case FileDownloaderState::FatalError:
        getPDMLogger().warn(kManagerComponent, L"Manifest file could not be downloaded");
        reportDownloadError(downloader_.engineError());
        return std::nullopt;
    case FileDownloaderState::Complete: {
        getPDMLogger().trace(L"Download Complete for the file");
        const std::uint64_t size = downloader_.downloadedBytes();
        downloader_.closeFileDownloader();
        return size;
    }
    default:
        return std::nullopt;
    }
}

} // namespace zerva::PackageDownloadManager
