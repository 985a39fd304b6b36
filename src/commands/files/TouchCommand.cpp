#include "commands/files/TouchCommand.h"

#include "core/FileIO.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/ErrorText.h"

namespace JV {

TouchCommand::TouchCommand(std::wstring path) : JVCommand(L"TouchCommand", CommandKind::Touch), path_(std::move(path))
{
}

CommandResult TouchCommand::execute()
{
    SYSTEMTIME systemTime{};
    GetSystemTime(&systemTime);
    FILETIME now{};
    if (!SystemTimeToFileTime(&systemTime, &now))
        return CommandResult::TimeConversionFailed;

    if (!FileUtils::PathExists(path_))
        log().warn(L"file '%s' does not exist", path_);
    else if (FileUtils::IsDirectory(path_))
        log().warn(L"file to touch '%s' is a directory", path_);
    else if (const auto file =
                 openFile(path_, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
             !file)
        explainOpenFailure();
    else if (!SetFileTime(file.get(), nullptr, &now, &now))
        log().warn(L"SetFileTime failed on file '%s' with error:%d%%", path_, GetLastError());
    else
        return CommandResult::Success;
    return CommandResult::TouchFailed;
}

void TouchCommand::explainOpenFailure() const
{
    const std::wstring errorText = win32ErrorText();
    if (isFileLocked(path_)) {
        log().warn(L"Unable to open file '%s'. File is in use by another process.", path_);
    } else {
        log().warn(L"Unable to open file '%s' with error '%s'. Check and correct file & parent directory permissions "
                   L"and then try again",
                   path_, errorText);
    }
}

} // namespace JV
