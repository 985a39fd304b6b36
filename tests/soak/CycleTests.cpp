#include "e2e/LoadedLibrary.h"
#include "platform/process/HandleScan.h"
#include "soak/Soak.h"

#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>

namespace {

/// What the process holds at one moment.
struct Holdings {
    DWORD handles = 0;
    int threads = 0;
    std::uint64_t privateBytes = 0;
};

/// The system's handle table, and a walk of the address space: the counters of the process stay at 0 under Wine.
Holdings holdings()
{
    Holdings now;
    for (const OpenHandle& handle : listOpenHandles().value_or(std::vector<OpenHandle>()))
        now.handles += handle.processId == GetCurrentProcessId();

    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{.dwSize = sizeof(thread)};
    for (BOOL more = Thread32First(snapshot.get(), &thread); more; more = Thread32Next(snapshot.get(), &thread))
        now.threads += thread.th32OwnerProcessID == GetCurrentProcessId();

    MEMORY_BASIC_INFORMATION region{};
    for (auto* address = static_cast<std::byte*>(nullptr);
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<std::byte*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            now.privateBytes += region.RegionSize;
    }
    return now;
}

/// A client that reads none of the lines, so that only the library's own holdings can grow.
void discardLogLine(std::int32_t, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, ...)
{
}

/// A hundred installs and uninstalls in one process, through the DLL as a client sees it.
class CycleSoak : public test::LoadedLibrary {
protected:
    CycleSoak()
    {
        product.package(L"Core")
            .file(L"bin/app.exe", "program")
            .commands(L"<Touch><Path>[InstallDir]\\touched</Path></Touch>");
        product.package(L"Data").file(L"data/big.bin", test::Content::generated(1'000'000));
        request.emplace(
            test::Driver(product).media(product.writeMedia(folder_ / L"media")).installDir(folder_ / L"app"));
        createSession(FELKO_CLIENT_STANDALONE);
        FELKO(felkoSetLoggerFnPtr)(discardLogLine);
    }

    void cycle()
    {
        ASSERT_EQ(run(FELKO(felkoInstallProduct), *request), "completed");
        ASSERT_EQ(run(FELKO(felkoUnInstallProduct), test::Driver(product)), "completed");
        progress_.clear();
    }

    test::Product product{L"CYCLE", L"1.0"};
    std::optional<test::Driver> request;
};

TEST_F(CycleSoak, HandlesThreadsAndMemoryDoNotGrow)
{
    constexpr int kWarmUp = 5;
    const int count = kWarmUp + soak::rounds(100);
    Holdings start;
    for (int round = 0; round < count && !HasFailure(); ++round) {
        SOAK_ROUND(round);
        if (round == kWarmUp)
            start = holdings();
        cycle();
    }
    const Holdings end = holdings();
    std::printf("after %d cycles: handles %lu -> %lu, threads %d -> %d, private bytes %llu -> %llu\n", count - kWarmUp,
                start.handles, end.handles, start.threads, end.threads, start.privateBytes, end.privateBytes);

    EXPECT_GT(start.handles, 0u) << "the handle table cannot be read";
    EXPECT_GT(start.privateBytes, 0u) << "the address space cannot be read";
    EXPECT_LE(end.handles, start.handles + 20);
    EXPECT_LE(end.threads, start.threads + 1);
    EXPECT_LE(end.privateBytes, start.privateBytes + 16 * 1024 * 1024);
}

} // namespace
