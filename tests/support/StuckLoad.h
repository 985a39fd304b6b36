#pragma once

#include "core/Handles.h"

#include <string>

namespace test {

/// Makes StuckLoad.dll, when it is loaded, hold the loader's lock until release(). One at a time.
class StuckLoad {
public:
    static constexpr const wchar_t* kBegun = L"Local\\FelkoStuckLoadBegun";
    static constexpr const wchar_t* kMayEnd = L"Local\\FelkoStuckLoadMayEnd";

    StuckLoad();
    StuckLoad(const StuckLoad&) = delete;
    StuckLoad& operator=(const StuckLoad&) = delete;

    /// Lets the load end, as the end of the test does.
    ~StuckLoad() { release(); }

    /// The library's path, for LoadLibraryW.
    static std::wstring library();

    /// True once a load has begun; by then it holds the loader's lock.
    bool hasBegun() const;

    void release() const noexcept;

private:
    UniqueHandle begun_;
    UniqueHandle mayEnd_;
};

} // namespace test
