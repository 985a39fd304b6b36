#pragma once

#include "core/Handles.h"

#include <string>

/// Null when the module has no such export.
template <typename Function>
Function* findExport(HMODULE module, const char* name) noexcept
{
    return module ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

/// A DLL that is loaded at run time and freed with its owner.
class NativeLibrary {
public:
    /// True at once when a library is loaded already, whatever its path.
    bool load(const std::wstring& path);
    bool isLoaded() const noexcept { return static_cast<bool>(module_); }

    template <typename Function>
    Function* find(const char* name) const noexcept
    {
        return findExport<Function>(module_.get(), name);
    }

private:
    UniqueModule module_;
};
