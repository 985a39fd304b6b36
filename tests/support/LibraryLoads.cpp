/*
 * Follows the loading of a test library through two named manual-reset events, waiting on the
 * first and setting or polling the second.
 */
#include "support/LibraryLoads.h"

#include "support/TestFiles.h"
#include "support/Waiting.h"

namespace test {

LibraryLoad::LibraryLoad(const wchar_t* begun, const wchar_t* second)
    : begun_(CreateEventW(nullptr, TRUE, FALSE, begun)), second_(CreateEventW(nullptr, TRUE, FALSE, second))
{
    // CreateEventW opens an event that already exists under the name and ignores the initial
    // state, so a signal left set is cleared here.
    ResetEvent(begun_.get());
    ResetEvent(second_.get());
}

bool LibraryLoad::hasBegun() const
{
    return WaitForSingleObject(begun_.get(), toWaitTime(kPatience)) == WAIT_OBJECT_0;
}

std::wstring StuckLoad::library()
{
    return builtFile(L"StuckLoad.dll");
}

void StuckLoad::release() const noexcept
{
    SetEvent(second_.get());
}

std::wstring DisplayLoad::library()
{
    return builtFile(L"DisplayLoad.dll");
}

bool DisplayLoad::hasEnded() const
{
    return WaitForSingleObject(second_.get(), 0) == WAIT_OBJECT_0;
}

} // namespace test
