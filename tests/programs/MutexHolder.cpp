// Usage: MutexHolder NAME READY-EVENT
// Takes the machine-wide lock, signals the event, and stays until it is killed.

#include "core/sync/SystemLevelMutex.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    YovaUtils::SystemLevelMutex mutex(argv[1]);
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
    if (!mutex.tryLock() || !SetEvent(ready.get()))
        return 1;
    Sleep(INFINITE);
    return 0;
}
