// A library whose load does not end until the test allows it. Its start runs under the loader's lock, so while it
// waits every other load, and the start and end of every thread, waits with it: as when a library's start waits for
// something that never comes.

#include "support/LibraryLoads.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    const HANDLE begun = OpenEventW(EVENT_MODIFY_STATE, FALSE, test::StuckLoad::kBegun);
    const HANDLE mayEnd = OpenEventW(SYNCHRONIZE, FALSE, test::StuckLoad::kMayEnd);
    if (begun)
        SetEvent(begun);
    if (mayEnd)
        WaitForSingleObject(mayEnd, INFINITE);
    return TRUE;
}
