#include "workflow/tasks/WorkFolders.h"

#include "platform/fs/FileUtils.h"
#include "platform/fs/TempFiles.h"

namespace {

void discard(std::wstring& folder, const LogChannel& log, LogFormat<std::wstring> line)
{
    if (!folder.empty() && FileUtils::IsDirectory(folder)) {
        log.debug(line, folder);
        if (FileUtils::DeleteScratchFolder(folder))
            removeDriveTempFolderAbove(folder);
    }
    folder.clear();
}

} // namespace

void discardDownloadFolder(PackageInfo& package, const LogChannel& log, LogFormat<std::wstring> line)
{
    if (package.ownsDownloadDir)
        discard(package.downloadDir, log, line);
}

void discardExtractFolder(PackageInfo& package, const LogChannel& log)
{
    discard(package.extractDir, log, L"Cleaning up extract folder at path '%s'");
}
