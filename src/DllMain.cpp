#include "core/Win32.h"

namespace __gnu_cxx {
/// Frees the reserve from which the C++ run-time support throws when memory runs out. No header declares it.
void __freeres() noexcept;
} // namespace __gnu_cxx

// The entry point of each of our DLLs. Without one of their own, the linker takes the first DllMain in the static
// libraries: Crypto++'s, which runs its module self-test on every load, and that test throws. A throw touches
// thread-local data; on its first use the DLL's own copy of the threading run-time support creates a lock and a record
// of the loading thread, and it does not give them back when the DLL is freed. So each load of a DLL that comes and
// goes, as the compression library does with every unpack, left four handles behind: an event and a thread handle for
// the record, two semaphores for the lock.
//
// Each load also sets aside 73 KiB for throwing without memory, which the C++ run-time support keeps for the life of
// the process. A FreeLibrary gives it back; at the end of the process there is no need.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* atProcessEnd)
{
    if (reason == DLL_PROCESS_DETACH && !atProcessEnd)
        __gnu_cxx::__freeres();
    return TRUE;
}
