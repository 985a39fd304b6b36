#pragma once

#include "core/Handles.h"

#include <string>

namespace test {

/// A test library whose start routine, which runs under the loader's lock, tells the test through two named events how
/// far it has come. One of a kind at a time.
class LibraryLoad {
public:
    LibraryLoad(const LibraryLoad&) = delete;
    LibraryLoad& operator=(const LibraryLoad&) = delete;

    /// True once a load has begun, with patience; by then it holds the loader's lock.
    bool hasBegun() const;

protected:
    LibraryLoad(const wchar_t* begun, const wchar_t* second);
    ~LibraryLoad() = default;

    UniqueHandle begun_;
    UniqueHandle second_;
};

/// Makes StuckLoad.dll, when it is loaded, hold the loader's lock until release().
class StuckLoad : public LibraryLoad {
public:
    static constexpr const wchar_t* kBegun = L"Local\\FelkoStuckLoadBegun";
    static constexpr const wchar_t* kMayEnd = L"Local\\FelkoStuckLoadMayEnd";

    StuckLoad() : LibraryLoad(kBegun, kMayEnd) {}

    /// Lets the load end, as the end of the test does.
    ~StuckLoad() { release(); }

    /// The library's path, for LoadLibraryW.
    static std::wstring library();

    void release() const noexcept;
};

/// Makes DisplayLoad.dll, when it is loaded, open a display context in its start routine, under the loader's lock, as
/// libraries that the management service loads do; but only once two other threads wait for the loader, so that a
/// thread that began the process's first use of the display meanwhile is caught in it.
class DisplayLoad : public LibraryLoad {
public:
    static constexpr const wchar_t* kBegun = L"Local\\FelkoDisplayLoadBegun";
    static constexpr const wchar_t* kEnded = L"Local\\FelkoDisplayLoadEnded";

    DisplayLoad() : LibraryLoad(kBegun, kEnded) {}

    /// The library's path, for LoadLibraryW.
    static std::wstring library();

    /// True once the start routine has had its display context, and lets go of the loader.
    bool hasEnded() const;
};

} // namespace test
