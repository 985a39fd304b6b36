#include "platform/system/ErrorText.h"

#include "core/LastError.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

std::wstring win32ErrorText(DWORD code)
{
    const LastErrorGuard keepLastError;
    return replaceAll(StringUtils::GetErrorString(code), L"%", L" ");
}
