#pragma once

#include "support/TestFiles.h"

#include <string>

namespace test {

/// A new, empty folder that the code linked into the test program takes for its own, for as long as the object lives.
/// The real one is shared by all suites, so no test may put a side library or a helper program there.
class LibraryFolder : public TempFolder {
public:
    LibraryFolder();
    ~LibraryFolder();

private:
    const wchar_t* realPath_ = nullptr;
    std::wstring pretendedPath_;
};

} // namespace test
