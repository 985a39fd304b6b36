#include "platform/process/HandleScan.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// From the system's handle table: the counters of the process stay at 0 under Wine.
std::ptrdiff_t ownHandles()
{
    const std::vector<OpenHandle> handles = listOpenHandles().value_or(std::vector<OpenHandle>());
    return std::ranges::count(handles, GetCurrentProcessId(), &OpenHandle::processId);
}

void loadAndFree(const std::wstring& path)
{
    const UniqueModule library(LoadLibraryW(path.c_str()));
    ASSERT_TRUE(library) << GetLastError();
}

} // namespace

// The library loads and frees its side libraries as it needs them, the compression library for every unpack, on threads
// that live on. (Felko.dll itself keeps a few handles when a client frees it: the README says so.)
TEST(Unload, SideLibrariesLeaveNoHandleBehind)
{
    ASSERT_GT(ownHandles(), 0) << "the handle table cannot be read";
    for (const wchar_t* name : {L"JVZIP.dll", L"Jor.dll"}) {
        SCOPED_TRACE(testing::Message() << name);
        const std::wstring path = test::builtFile(name);
        loadAndFree(path); // What the first load sets up for the whole process may stay.
        const std::ptrdiff_t before = ownHandles();
        for (int load = 0; load < 3; ++load)
            loadAndFree(path);
        EXPECT_EQ(ownHandles(), before);
    }
}
