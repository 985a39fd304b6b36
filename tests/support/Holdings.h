#pragma once

#include "platform/process/HandleScan.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>

// For the programs that link the platform layer, which reads the handle table.
namespace test {

/// What this process holds at one moment.
struct Holdings {
    std::int64_t handles = 0;
    int threads = 0;
    std::int64_t privateBytes = 0;
};

/// The system's handle table, and a walk of the address space: the counters of the process stay at 0 under Wine.
inline Holdings holdings()
{
    Holdings now;
    const std::vector<OpenHandle> handles = listOpenHandles().value_or(std::vector<OpenHandle>());
    now.handles = std::ranges::count(handles, GetCurrentProcessId(), &OpenHandle::processId);

    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{.dwSize = sizeof(thread)};
    for (BOOL more = Thread32First(snapshot.get(), &thread); more; more = Thread32Next(snapshot.get(), &thread))
        now.threads += thread.th32OwnerProcessID == GetCurrentProcessId();

    MEMORY_BASIC_INFORMATION region{};
    for (auto* address = static_cast<std::byte*>(nullptr);
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<std::byte*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            now.privateBytes += static_cast<std::int64_t>(region.RegionSize);
    }
    return now;
}

} // namespace test
