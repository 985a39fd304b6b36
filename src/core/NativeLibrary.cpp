#include "core/NativeLibrary.h"

#include "core/log/LogChannel.h"

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"NativeLibrary"};

} // namespace

bool NativeLibrary::load(const std::wstring& path)
{
    if (!module_)
        module_.reset(LoadLibraryW(path.c_str()));
    if (!module_)
        kLog.warn(L"Unable to load library at path: %s. Error: %d", path, GetLastError());
    return isLoaded();
}
