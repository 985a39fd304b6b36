#include "core/NativeLibrary.h"
#include "support/TestFiles.h"

#include <felko/felko.h>
#include <gtest/gtest.h>

TEST(Library, LoadsAndTakesItsLoggers)
{
    NativeLibrary library;
    ASSERT_TRUE(library.load(test::builtFile(L"Felko.dll")));
    EXPECT_EQ(library.find<decltype(felkoSetLoggerFnPtr)>("felkoSetLoggerFnPtr")(nullptr), 0u);
    EXPECT_EQ(library.find<decltype(felkoSetLogger)>("felkoSetLogger")(nullptr), 101u);
}
