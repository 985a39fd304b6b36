#pragma once

#include "core/Win32.h"

#include <string>
#include <string_view>

namespace test {

/// A drive of its own that keeps no access lists, as a memory card or a USB drive does. Wine has none, so a host
/// folder that any user may write stands for it under a letter of its own, and while this lives the test program
/// sees what such a drive shows: a volume without persistent access lists, and on every file and folder there the
/// security that lets everybody do anything. One at a time.
class DriveWithoutLists {
public:
    DriveWithoutLists();
    DriveWithoutLists(const DriveWithoutLists&) = delete;
    DriveWithoutLists& operator=(const DriveWithoutLists&) = delete;
    ~DriveWithoutLists();

    /// "Y:\".
    const std::wstring& root() const noexcept { return root_; }
    std::wstring operator/(std::wstring_view relative) const { return root_ + std::wstring(relative); }

private:
    std::wstring root_;
    std::wstring hostFolder_;
    std::wstring hostLink_;
};

} // namespace test
