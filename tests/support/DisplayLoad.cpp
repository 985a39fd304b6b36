/*
 * Shares two named events with the loaded library, which tell the test how far its start routine
 * has come.
 */
#include "support/DisplayLoad.h"

#include "support/TestFiles.h"
#include "support/Waiting.h"

namespace test {

DisplayLoad::DisplayLoad()
    : begun_(CreateEventW(nullptr, TRUE, FALSE, kBegun)), ended_(CreateEventW(nullptr, TRUE, FALSE, kEnded))
{
    // CreateEventW opens an event that already exists and ignores the initial state asked for, so
    // both are cleared here.
    ResetEvent(begun_.get());
    ResetEvent(ended_.get());
}

std::wstring DisplayLoad::library()
{
    return builtFile(L"DisplayLoad.dll");
}

bool DisplayLoad::hasBegun() const
{
    return WaitForSingleObject(begun_.get(), toWaitTime(kPatience)) == WAIT_OBJECT_0;
}

bool DisplayLoad::hasEnded() const
{
    return WaitForSingleObject(ended_.get(), 0) == WAIT_OBJECT_0;
}

} // namespace test
