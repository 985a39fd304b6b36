/*
 * Runs the same install and uninstall over and over in one process through the library's exported
 * functions, then compares the handles, threads and private bytes that the process holds before
 * and after. The fixture prepares the media, the request and the session once, so that a cycle
 * does nothing but the two runs. The limits apply to the growth over all counted cycles together,
 * not to a single one.
 */
#include "e2e/LoadedLibrary.h"
#include "soak/Soak.h"
#include "support/Holdings.h"

#include <cstdarg>
#include <cstdio>

namespace {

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
    test::Holdings start;
    for (int round = 0; round < count && !HasFailure(); ++round) {
        SOAK_ROUND(round);
        // The first cycles may load and cache things once. With 100 counted rounds, count is 105
        // and this snapshot falls before the sixth cycle.
        if (round == kWarmUp)
            start = test::holdings();
        cycle();
    }
    const test::Holdings end = test::holdings();
    std::printf("after %d cycles: handles %lld -> %lld, threads %d -> %d, private bytes %lld -> %lld\n",
                count - kWarmUp, start.handles, end.handles, start.threads, end.threads, start.privateBytes,
                end.privateBytes);

    // If both readings were zero, the limits below would hold without anything having been
    // measured.
    EXPECT_GT(start.handles, 0) << "the handle table cannot be read";
    EXPECT_GT(start.privateBytes, 0) << "the address space cannot be read";
    // The slack is for the whole run: one handle lost per cycle makes 100 after 100 cycles, far
    // over 20.
    EXPECT_LE(end.handles, start.handles + 20);
    EXPECT_LE(end.threads, start.threads + 1);
    EXPECT_LE(end.privateBytes, start.privateBytes + 16 * 1024 * 1024);
}

} // namespace
