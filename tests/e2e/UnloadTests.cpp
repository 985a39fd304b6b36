#include "support/Holdings.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

void loadAndFree(const std::wstring& path)
{
    const UniqueModule library(LoadLibraryW(path.c_str()));
    ASSERT_TRUE(library) << GetLastError();
}

} // namespace

// The library loads and frees its side libraries as it needs them, the compression library for every unpack, on threads
// that live on. (Felko.dll itself keeps a few handles when a client frees it: the README says so.)
TEST(Unload, SideLibrariesLeaveNothingBehind)
{
    constexpr int kLoads = 10;
    constexpr std::int64_t kMemoryNoise = 256 * 1024; // Each load used to keep 73 KiB.

    ASSERT_GT(test::holdings().handles, 0) << "the handle table cannot be read";
    for (const wchar_t* name : {L"JVZIP.dll", L"Jor.dll"}) {
        SCOPED_TRACE(testing::Message() << name);
        const std::wstring path = test::builtFile(name);
        loadAndFree(path); // What the first load sets up for the whole process may stay.
        const test::Holdings before = test::holdings();
        for (int load = 0; load < kLoads; ++load)
            loadAndFree(path);
        const test::Holdings after = test::holdings();
        EXPECT_EQ(after.handles, before.handles);
        EXPECT_LE(after.privateBytes - before.privateBytes, kMemoryNoise);
    }
}
