#include "core/Win32.h"

// The entry point of each of our DLLs, which need none. Without one of their own, the linker takes the first DllMain in
// the static libraries: Crypto++'s, which runs its module self-test on every load, and that test throws. A throw
// touches thread-local data; on its first use the DLL's own copy of the threading run-time support creates a lock and a
// record of the loading thread, and it does not give them back when the DLL is freed. So each load of a DLL that comes
// and goes, as the compression library does with every unpack, left four handles behind: an event and a thread handle
// for the record, two semaphores for the lock.
BOOL WINAPI DllMain(HINSTANCE, DWORD, void*)
{
    return TRUE;
}
