#include "core/Win32.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace {

/// scripts/run-suite turns the addresses into source lines.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* crash)
{
    std::printf("Crashed with 0x%lx\n", crash->ExceptionRecord->ExceptionCode);
    void* frames[40];
    for (void* frame : std::span(frames, RtlCaptureStackBackTrace(0, std::size(frames), frames, nullptr)))
        std::printf("  frame 0x%llx\n", reinterpret_cast<unsigned long long>(frame));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(reportCrash);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
