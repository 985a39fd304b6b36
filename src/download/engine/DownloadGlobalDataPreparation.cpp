#include "core/FileIO.h"
#include "core/sync/Clock.h"
#include "download/engine/Decimal.h"
#include "download/engine/DownloadGlobalData.h"
#include "download/engine/EngineLog.h"
#include "download/engine/files/DownloadFiles.h"
#include "download/engine/http/HttpDownloader.h"
#include "platform/fs/FileUtils.h"

namespace {

// A virus scanner may hold a new file for a moment.
constexpr int kCreateAttempts = 3;
constexpr int kResizeAttempts = 4;
constexpr auto kFileRetryStep = 500ms;

constexpr const wchar_t* kStartAddressKey = L"DOWNLOAD_START_ADDRESS";
constexpr const wchar_t* kETagKey = L"ETAG";
constexpr const wchar_t* kFileSizeKey = L"FILE_SIZE";
constexpr const wchar_t* kByteCountKey = L"NO_Of_BYTES_TO_DOWNLOAD";
constexpr const wchar_t* kSegmentSizeKey = L"SEGMENT_SIZE";
constexpr const wchar_t* kServerPathKey = L"SERVER_PATH";

} // namespace

bool DownloadGlobalData::retrieveRemoteFileSize()
{
    if (remoteSizeKnown)
        return true;

    // No monitor watches the requests before the transfer, so they wait for the server on the library's clock too.
    HttpDownloader http(session, settings, stopRequested, HttpSession::kTimeout);
    if (!http.init()) {
        engineLog().error(L"failed to init the http downloader to get file Size");
        return failWith(http.error());
    }
    const auto size = http.fetchRemoteFileSize();
    if (!size) {
        engineLog().trace(L"failed to retrieve the server file Size");
        return failWith(http.error());
    }
    remoteFileSize = *size;

    const auto tag = http.etag();
    if (!tag) {
        engineLog().trace(L"failed to retrieve the ETAG header from the head request");
        failWith(http.error());
    }
    etag = tag.value_or(L"");

    if (remoteFileSize == 0) {
        engineLog().trace(L"Zero file size obtained from server. Changing to single stream");
        settings.isSingleStreamFileDownload = true;
    } else {
        settings.isSingleStreamFileDownload = !http.checkByteRangeAcceptanceByServer(remoteFileSize);
        engineLog().trace(L"Inside retrieveRemoteFileSize. checkByteRangeAcceptanceByServer is completed . Setting "
                          L"isSingleStreamFileDownload preference to %d",
                          settings.isSingleStreamFileDownload);
    }

    // A probe that was broken off says nothing about the server.
    remoteSizeKnown = !stopRequested.isSet();
    return remoteSizeKnown ||
           failWith(DownloadError{DownloadErrorType::ConnectionLost, ERROR_WINHTTP_OPERATION_CANCELLED});
}

std::optional<std::wstring> DownloadGlobalData::fetchETAGValueFromServer()
{
    HttpDownloader http(session, settings, stopRequested, HttpSession::kTimeout);
    if (!http.init())
        engineLog().trace(L"fetchETAGValueFromServer: failed to init the http downloader to get the ETAG value");
    else if (!http.sendHeadRequest())
        engineLog().trace(L"fetchETAGValueFromServer: failed to create and send the new request to get the ETAG value");
    else if (auto tag = http.etag())
        return tag;
    else
        engineLog().trace(L"fetchETAGValueFromServer: failed to get the ETAG value from the head request");
    setLastError(RetryPolicy().classify(http.error()));
    return std::nullopt;
}

bool DownloadGlobalData::initializeFileDownload()
{
    if (!settings.preferences.singleStream && !retrieveRemoteFileSize())
        return false;
    adoptPreferences();
    if (!validateFilePart())
        return false;

    createdOutputFolder_ = false;
    freshDownload = !canResume();
    if (freshDownload) {
        if (!createOutputFolder() || !createPartialFile() || !sizePartialFile())
            return false;
        createResumeFile();
    }
    if (!outputFile.init(settings.partialPath())) {
        engineLog().error(L"failed to init the file handle for the output file");
        return failWithFileError({});
    }

    bytesOnDisk = 0;
    const NamedLockGuard guard(errorLock_);
    errorStore_.clear();
    retryPolicy_ = {};
    return true;
}

void DownloadGlobalData::adoptPreferences()
{
    const DLEPreferences& preferences = settings.preferences;
    clientSingleStream = preferences.singleStream;
    if (clientSingleStream) {
        remoteFileSize = 0;
        remoteSizeKnown = false;
        etag.clear();
        settings.isSingleStreamFileDownload = true;
        settings.acceptGzip = preferences.compressionHeader;
        if (settings.acceptGzip)
            engineLog().info(L"Preference: Preference is set for adding compression header");
        engineLog().info(L"Preference: Client has set the preference for single stream download");
    }
    if (preferences.noRetryOnSpecificHttpErrors) {
        settings.noRetryOnSpecificHttpErrors = true;
        engineLog().info(L"Preference: Client has set the preference for No Retrial on Specific HTTP Errors");
    }
    if (preferences.maxRetryAfterSeconds != 0 && preferences.maxRetryAfterSeconds != kDefaultMaxRetryAfterSeconds) {
        settings.maxRetryAfterSeconds = preferences.maxRetryAfterSeconds;
        engineLog().info(L"Preference: Client has set the preference for Max Retrial Value for Retry-After header "
                         L"handling. Val = %lu",
                         settings.maxRetryAfterSeconds);
    }
}

bool DownloadGlobalData::validateFilePart()
{
    const std::uint64_t start = settings.preferences.startAddress;
    const std::uint64_t count = settings.preferences.bytesToDownload;
    engineLog().trace(L"Validating preference for startAddress=%llu and bytesToDownload=%llu for fileSize=%llu", start,
                      count, remoteFileSize);

    const auto refuse = [&](LogLevel level, DLEErrorCode code, const wchar_t* message) {
        engineLog().log(level, L"%s", message);
        return failWith(DLEErrorInfo{.code = code, .message = message});
    };
    if (const bool wholeFile = start == 0 && (count == 0 || count == remoteFileSize); !wholeFile) {
        if (settings.isSingleStreamFileDownload) {
            return refuse(LogLevel::Info, DLEErrorCode::FilePartNotSupported,
                          L"File part download is not supported by the server");
        }
        if (start >= remoteFileSize || count > remoteFileSize - start) {
            return refuse(LogLevel::Trace, DLEErrorCode::InvalidInput,
                          L"File Part to be downloaded doesn't falls in the range of File size");
        }
    }
    startAddress = start;
    bytesToDownload = count != 0 ? count : remoteFileSize - start;
    return true;
}

bool DownloadGlobalData::canResume()
{
    if (!settings.writeResumeData || settings.isSingleStreamFileDownload ||
        !downloadFileExists(settings.resumeStatePath()) || !downloadFileExists(settings.partialPath()))
        return false;
    const wchar_t* const obstacle = obstacleToResuming();
    if (!obstacle)
        return true;
    engineLog().warn(L"%s", obstacle);
    resumeFile.remove();
    return false;
}

const wchar_t* DownloadGlobalData::obstacleToResuming()
{
    if (!resumeFile.init(settings.resumeStatePath()))
        return L"failed to init kivd file in write mode.";
    if (!resumeFile.isValidKivDFile())
        return L"kivd file is not valid. And download should begin from beginning.";
    auto stored = resumeFile.readKivDMetaInfo();
    if (!stored)
        return L"Failed to get the headers from the kivd file.";
    if (!compareKivDHeaders(std::move(*stored)))
        return L"Headers are invalid in KIVD file. The download would resume from start now.";
    if (fileSize(openForReading(settings.partialPath())) != bytesToDownload)
        return L"The partial file has the wrong size. The download would resume from start now.";
    return nullptr;
}

KivDHeaders DownloadGlobalData::buildKivDHeaders() const
{
    return {
        {kStartAddressKey, std::to_wstring(startAddress)},
        {kETagKey, etag},
        {kFileSizeKey, std::to_wstring(remoteFileSize)},
        {kByteCountKey, std::to_wstring(bytesToDownload)},
        {kSegmentSizeKey, std::to_wstring(settings.preferences.segmentSize)},
        {kServerPathKey, settings.serverFullPath},
    };
}

bool DownloadGlobalData::compareKivDHeaders(KivDHeaders stored) const
{
    const auto number = [&](const wchar_t* key) { return digitsToNumber(stored[key]); };
    const std::pair<bool, const wchar_t*> checks[] = {
        {stored[kETagKey] == etag && stored[kServerPathKey] == settings.serverFullPath,
         L"Either ETAG value or server URL is changed from the last download. Hence download will resume from start "
         L"again"},
        {number(kFileSizeKey) == remoteFileSize, L"File size has changed. Restarting the download"},
        {number(kSegmentSizeKey) == settings.preferences.segmentSize,
         L"segment size has changed. Restarting the download"},
        {number(kByteCountKey) == bytesToDownload, L"NoOfBytesToDownload has changed. Restarting the download"},
        {number(kStartAddressKey) == startAddress,
         L"start address of downloading has changed now. Restarting the download"},
    };
    for (const auto& [same, otherwise] : checks) {
        if (!same) {
            engineLog().trace(L"%s", otherwise);
            return false;
        }
    }
    return true;
}

bool DownloadGlobalData::createOutputFolder()
{
    // A folder that is there already, or that another program makes meanwhile, is not this download's to remove.
    const std::wstring& folder = settings.folderPrefix;
    if (folder.empty())
        return true;
    const int result = SHCreateDirectoryExW(nullptr, FileUtils::CanonicalPath(folder).c_str(), nullptr);
    createdOutputFolder_ = result == ERROR_SUCCESS;
    if (createdOutputFolder_ || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS)
        return true;
    engineLog().error(L"failed to create a dir - %s on local disk.", folder);
    return failWith(classifyFileSystemError(result, folder));
}

bool DownloadGlobalData::createPartialFile()
{
    const std::wstring path = settings.partialPath();
    createdOutputFile_ = false;
    if (downloadFileExists(path))
        return true;

    for (int attempt = 1; !createDownloadFile(path); ++attempt) {
        const DWORD error = GetLastError();
        engineLog().warn(L"Failed to create a file on local disk at %s. Try count: %d.", path, attempt);
        if (attempt == kCreateAttempts || !Clock::current().pause(attempt * kFileRetryStep, stopRequested)) {
            engineLog().error(L"failed to create a file on local disk at %s.", path);
            return failWith(classifyFileSystemError(error, path));
        }
    }
    createdOutputFile_ = true;
    return true;
}

bool DownloadGlobalData::sizePartialFile()
{
    const std::wstring path = settings.partialPath();
    for (int attempt = 1; !resizeDownloadFile(path, bytesToDownload); ++attempt) {
        const DWORD error = GetLastError();
        if (!Clock::current().pause(attempt * kFileRetryStep, stopRequested) || attempt == kResizeAttempts) {
            deleteDownloadFile(path);
            engineLog().error(L"failed to extend the file size of %s upto %llu.", path, bytesToDownload);
            return failWith(classifyFileSystemError(error, path));
        }
    }
    return true;
}

void DownloadGlobalData::createResumeFile()
{
    if (settings.writeResumeData && !settings.isSingleStreamFileDownload) {
        resumeFile.create(settings.resumeStatePath(), buildKivDHeaders(),
                          static_cast<std::uint32_t>(bytesToDownload / settings.preferences.segmentSize));
    }
}
