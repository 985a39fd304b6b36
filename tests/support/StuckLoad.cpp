/*
 * Two named manual-reset events join the test to the library that it loads: one tells that a load
 * has begun, the other lets it end.
 */
#include "support/StuckLoad.h"

#include "support/TestFiles.h"
#include "support/Waiting.h"

namespace test {

StuckLoad::StuckLoad()
    : begun_(CreateEventW(nullptr, TRUE, FALSE, kBegun)), mayEnd_(CreateEventW(nullptr, TRUE, FALSE, kMayEnd))
{
    // CreateEventW opens an event of that name if one already exists, perhaps still set, so both
    // are cleared here.
    ResetEvent(begun_.get());
    ResetEvent(mayEnd_.get());
}

std::wstring StuckLoad::library()
{
    return builtFile(L"StuckLoad.dll");
}

bool StuckLoad::hasBegun() const
{
    return WaitForSingleObject(begun_.get(), toWaitTime(kPatience)) == WAIT_OBJECT_0;
}

void StuckLoad::release() const noexcept
{
    SetEvent(mayEnd_.get());
}

} // namespace test
