#include "core/Win32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

// tests/scripts/run-suite-test names a way to go wrong, and checks that the run then fails.
TEST(RuntimeChecks, MisbehavesOnRequest)
{
    const char* const requested = std::getenv("FELKO_MISBEHAVE");
    const std::string_view fault = requested ? requested : "";
    volatile int largest = INT_MAX;

    if (fault == "exit-early")
        std::exit(0);
    if (fault == "crash")
        *reinterpret_cast<volatile int*>(sizeof(int)) = 1;
    if (fault == "overflow")
        largest = largest + 1;
    if (fault == "index")
        largest = std::vector<int>(1)[1];
    if (fault == "hang")
        Sleep(INFINITE);
    EXPECT_EQ(fault, "");
}
