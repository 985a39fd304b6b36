#include "platform/fs/FileUtils.h"

#include "core/log/LogChannel.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/PrivateFolders.h"

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

bool reportCopy(const std::wstring& source, const std::wstring& target, AccessListCopy result)
{
    if (result == AccessListCopy::ReadFailed)
        kLog.error(L"Failed to get security descriptor of source at path:%s Error: %d", source, GetLastError());
    else if (result == AccessListCopy::WriteFailed)
        kLog.error(L"Failed to set security descriptor of destination at path:%s Error: %d", target, GetLastError());
    return result == AccessListCopy::Done;
}

} // namespace

bool GrantAdministratorsFullAccess(const std::wstring& path)
{
    return grantAdministratorsAccess(path);
}

bool CopySecurityDescriptor(const std::wstring& source, const std::wstring& target)
{
    if (!PathExists(source))
        kLog.error(L"Source path:%s does not exist", source);
    else if (!PathExists(target))
        kLog.error(L"Destination path:%s does not exist", target);
    else
        return reportCopy(source, target, copyAccessList(source, target));
    return false;
}

bool CopySecurityDescriptor(const std::wstring& source, const PrivateFolder& target)
{
    if (!PathExists(source))
        kLog.error(L"Source path:%s does not exist", source);
    else
        return reportCopy(source, target.path(), target.takeSecurityOf(source));
    return false;
}

} // namespace FileUtils
