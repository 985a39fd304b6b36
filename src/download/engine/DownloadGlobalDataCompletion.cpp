#include "core/FileIO.h"
#include "core/text/Gzip.h"
#include "core/text/Strings.h"
#include "download/engine/DownloadGlobalData.h"
#include "download/engine/EngineLog.h"
#include "download/engine/files/DownloadFiles.h"
#include "platform/fs/FileUtils.h"

#include <utility>

namespace {

/// Leaves the system error of a failure, and no part of the file.
bool writeNewFile(const std::wstring& path, std::string_view bytes)
{
    UniqueFile file = createForWriting(path);
    if (!file) {
        engineLog().error(L"Failed to create file at path :%s Error:%d", path, GetLastError());
        return false;
    }
    if (writeAll(file, bytes))
        return true;

    engineLog().error(L"Failed to write in file ERROR_VAL:%d\n", GetLastError());
    const LastErrorGuard keepLastError;
    file.reset();
    deleteDownloadFile(path);
    return false;
}

} // namespace

/// The file was sized by what HEAD said, and an earlier run of the stream may have been longer.
bool DownloadGlobalData::trimToStreamLength()
{
    bytesOnDisk = streamLength;
    const std::wstring path = settings.partialPath();
    return fileSize(openForReading(path)) == streamLength || resizeDownloadFile(path, streamLength) ||
           failWithFileError(path);
}

bool DownloadGlobalData::targetIsFree(const wchar_t* action)
{
    return !downloadFileExists(settings.finalPath()) ||
           failWith(
               DLEErrorInfo{.code = DLEErrorCode::TargetExists,
                            .message = concat(L"Failed to ", action,
                                              L" the file as there is already another file with that name present")});
}

bool DownloadGlobalData::renameFile()
{
    if (!targetIsFree(L"rename"))
        return false;

    // The extraction is still reading it.
    if (settings.preferences.overlappedExtraction)
        return true;

    const std::wstring source = settings.partialPath();
    const std::wstring target = settings.finalPath();
    if (MoveFileW(source.c_str(), target.c_str()))
        return true;
    engineLog().error(L"Failed to rename file from %s to %s. The error is :%d", source, target, GetLastError());
    if (FileUtils::RenamePath(source, target))
        return true;
    engineLog().error(L"Failed to rename file %s to %s with error code %lu.", source, target, GetLastError());
    return failWithFileError(source);
}

bool DownloadGlobalData::gunzipResponse()
{
    const std::wstring source = settings.partialPath();
    if (!targetIsFree(L"unzip")) {
        deleteDownloadFile(source);
        return false;
    }

    const UniqueFile file = openForReading(source);
    const auto compressed = file ? readAll(file) : std::nullopt;
    const DWORD readError = GetLastError();
    const std::uint64_t bound = settings.preferences.largestStream;
    const auto inflated = compressed ? gunzipAtMost(*compressed, bound != 0 ? bound : SIZE_MAX)
                                     : std::variant<std::string, GunzipFailure>(GunzipFailure::Damaged);
    deleteDownloadFile(source);
    if (const std::string* bytes = std::get_if<std::string>(&inflated)) {
        engineLog().info(L"successfully unzipped the gzip response");
        return writeNewFile(settings.finalPath(), *bytes) || failWithFileError(settings.finalPath());
    }

    constexpr const wchar_t* kMessage = L"Failed in Unzipping the gzipped http response";
    engineLog().error(L"%s", kMessage);
    if (!compressed)
        return failWith(classifyFileSystemError(readError, source));
    const bool tooLarge = std::get<GunzipFailure>(inflated) == GunzipFailure::TooLarge;
    return failWith(DLEErrorInfo{.code = tooLarge ? DLEErrorCode::TooLarge : DLEErrorCode::ServerFailure,
                                 .message = kMessage,
                                 .retryable = false,
                                 .action = RecoveryAction::Fatal});
}

void DownloadGlobalData::cleanUp()
{
    resumeFile.close();
    // What is removed is no longer this download's to remove, should it end again.
    const bool createdOutputFolder = std::exchange(createdOutputFolder_, false);
    const bool createdOutputFile = std::exchange(createdOutputFile_, false);
    if (createdOutputFolder) {
        if (!FileUtils::DeleteDirectory(settings.folderPrefix, {.recursive = true, .logSuccess = false}))
            engineLog().error(L"failed to clean up the created output directory - %s", settings.folderPrefix);
        return;
    }
    engineLog().trace(L"cleaning the output file");
    if (createdOutputFile && !deleteDownloadFile(settings.partialPath()))
        engineLog().error(L"failed to delete the output file - %s", settings.partialPath());
    if (!resumeFile.remove())
        engineLog().warn(L"[WARN] failed to delete the kivd file");
}
