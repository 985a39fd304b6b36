#include "catalogue/run/WorkingDirectory.h"

#include "platform/system/QueryText.h"

void WorkingDirectory::enter(const std::wstring& folder)
{
    if (!clientDirectory_)
        clientDirectory_ = queryText([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    SetCurrentDirectoryW(folder.c_str());
}

void WorkingDirectory::restore() noexcept
{
    if (clientDirectory_)
        SetCurrentDirectoryW(clientDirectory_->c_str());
    clientDirectory_.reset();
}
