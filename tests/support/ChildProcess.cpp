/*
 * Starts a program, waits for its end for a limited time, or ends it by force, all through the one
 * process handle that the object owns.
 */
#include "support/ChildProcess.h"

#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <stdexcept>

namespace test {

ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& arguments)
{
    // CreateProcessW may write into its command line, hence a string of its own; the quotes keep a
    // path with spaces one argument.
    std::wstring command = concat(L"\"", program, L"\" ", arguments);
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        throw std::runtime_error("cannot start " + toUTF8String(program));
    process_.reset(started.hProcess);
    // Owned only so that it is closed on return.
    const UniqueHandle mainThread(started.hThread);
}

std::optional<DWORD> ChildProcess::waitForExit() const
{
    DWORD code = 0;
    if (WaitForSingleObject(process_.get(), toWaitTime(kPatience)) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.get(), &code))
        return std::nullopt;
    return code;
}

void ChildProcess::kill() noexcept
{
    // Termination is only requested by the call, so the wait follows.
    if (TerminateProcess(process_.get(), 1))
        WaitForSingleObject(process_.get(), toWaitTime(kPatience));
}

} // namespace test
