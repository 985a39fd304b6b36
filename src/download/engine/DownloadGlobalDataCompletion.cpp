#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "download/engine/DownloadGlobalData.h"
#include "download/engine/EngineLog.h"
#include "download/engine/files/DownloadFiles.h"
#include "platform/fs/FileUtils.h"

#include <utility>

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
    return targetIsFree(L"rename") && movePartialFile();
}

bool DownloadGlobalData::movePartialFile()
{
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
    if (!targetIsFree(L"unzip")) {
        deleteDownloadFile(settings.partialPath());
        return false;
    }
    engineLog().info(L"successfully unzipped the gzip response");
    return movePartialFile();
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
