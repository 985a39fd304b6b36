/*
 * Runs the tests and reports a fatal end. An unhandled Windows exception, an abort and a call of
 * std::terminate each have a handler that prints the cause and the stack, then ends the process
 * with code 3.
 */
#include "core/Win32.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <typeinfo>

namespace {

/// scripts/run-suite turns the addresses into source lines.
void printStack()
{
    void* frames[40];
    for (void* frame : std::span(frames, RtlCaptureStackBackTrace(0, std::size(frames), frames, nullptr)))
        std::printf("  frame 0x%llx\n", reinterpret_cast<unsigned long long>(frame));
    // TerminateProcess does not flush the C run-time's buffers, so without this the report could
    // be lost.
    std::fflush(stdout);
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS* crash)
{
    std::printf("Crashed with 0x%lx\n", crash->ExceptionRecord->ExceptionCode);
    printStack();
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

/// The C run-time ends an aborted program with 3 and says nothing, so this says what ended it and where.
void reportAbort(int)
{
    std::printf("Aborted\n");
    printStack();
    TerminateProcess(GetCurrentProcess(), 3);
}

void reportTermination()
{
    // Throwing the pending exception again is the way to learn its type and text. There is none
    // when std::terminate was called directly.
    try {
        if (const std::exception_ptr pending = std::current_exception())
            std::rethrow_exception(pending);
        std::printf("Terminated without an exception\n");
    } catch (const std::exception& exception) {
        std::printf("Terminated by %s: %s\n", typeid(exception).name(), exception.what());
    } catch (...) {
        std::printf("Terminated by an exception of an unknown type\n");
    }
    printStack();
    TerminateProcess(GetCurrentProcess(), 3);
}

} // namespace

int main(int argc, char** argv)
{
    // The handlers are in place before Google Mock starts, so that they cover its set-up as well.
    SetUnhandledExceptionFilter(reportCrash);
    std::signal(SIGABRT, reportAbort);
    std::set_terminate(reportTermination);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
