#pragma once

#include "core/Handles.h"

#include <string>

namespace test {

/// Makes DisplayLoad.dll, when it is loaded, open a display context in its start routine, under the loader's lock, as
/// libraries that the management service loads do; but only once two other threads wait for the loader, so that a
/// thread that began the process's first use of the display meanwhile is caught in it. One at a time.
class DisplayLoad {
public:
    static constexpr const wchar_t* kBegun = L"Local\\FelkoDisplayLoadBegun";
    static constexpr const wchar_t* kEnded = L"Local\\FelkoDisplayLoadEnded";

    DisplayLoad();
    DisplayLoad(const DisplayLoad&) = delete;
    DisplayLoad& operator=(const DisplayLoad&) = delete;

    /// The library's path, for LoadLibraryW.
    static std::wstring library();

    /// True once a load has begun; by then it holds the loader's lock.
    bool hasBegun() const;

    /// True once the start routine has had its display context, and lets go of the loader.
    bool hasEnded() const;

private:
    UniqueHandle begun_;
    UniqueHandle ended_;
};

} // namespace test
