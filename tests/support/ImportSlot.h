#pragma once

#include "core/Win32.h"

#include <utility>

namespace test {

/// For what Wine cannot make happen: while it lives, the test program's calls of one system function go to a stand-in.
/// The slot is the program's import of that function, declared under its assembler name, and `real` receives what it
/// held, for the stand-in to call.
///
///     extern decltype(&ReadFile) fileReader asm("__imp_ReadFile");
///     decltype(&ReadFile) realFileReader;
///     const test::ImportSlot failingReads(fileReader, failingRead, realFileReader);
template <typename Function>
class ImportSlot {
public:
    ImportSlot(Function& slot, Function standIn, Function& real) : slot_(slot), real_(real)
    {
        DWORD protection = 0;
        VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
        real_ = std::exchange(slot_, standIn);
    }

    ImportSlot(const ImportSlot&) = delete;
    ImportSlot& operator=(const ImportSlot&) = delete;

    ~ImportSlot() { slot_ = real_; }

private:
    Function& slot_;
    Function& real_;
};

} // namespace test
