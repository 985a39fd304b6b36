#include "platform/fs/FileUtils.h"

#include "core/log/LogChannel.h"
#include "platform/fs/FileAccess.h"

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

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
    else if (const AccessListCopy result = copyAccessList(source, target); result == AccessListCopy::ReadFailed)
        kLog.error(L"Failed to get security descriptor of source at path:%s Error: %d", source, GetLastError());
    else if (result == AccessListCopy::WriteFailed)
        kLog.error(L"Failed to set security descriptor of destination at path:%s Error: %d", target, GetLastError());
    else
        return true;
    return false;
}

} // namespace FileUtils
