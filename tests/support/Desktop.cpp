/*
 * Lends the process what code under test looks for on a desktop: a shell window, a running
 * Explorer and the system account's name. The window belongs to a thread of its own, which two
 * events steer: one reports that the window is up, the other ends the thread.
 */
#include "support/Desktop.h"

#include "core/NativeLibrary.h"

namespace test {
namespace {

/// Where Wine looks up the name of the process's user.
constexpr wchar_t kUserNameVariable[] = L"WINEUSERNAME";

void ownShellWindow(Event& ready, const Event& done)
{
    const HWND window = CreateWindowW(L"STATIC", L"Shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    findExport<BOOL(HWND)>(GetModuleHandleW(L"user32"), "SetShellWindow")(window);
    ready.set();

    const HANDLE stop = done.handle();
    // A message gives WAIT_OBJECT_0 + 1 and is dispatched; only the event ends the loop.
    while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
            DispatchMessageW(&message);
    }
    // Only the thread that created a window can destroy it.
    DestroyWindow(window);
}

} // namespace

ShellWindow::ShellWindow()
{
    owner_ = startThread([this] { ownShellWindow(ready_, done_); });
    ready_.wait();
}

ShellWindow::~ShellWindow()
{
    done_.set();
}

SignedInUser::SignedInUser() : shell_({.stay = true})
{
    shell_.start(shell_.installAt(folder_ / L"Explorer.EXE"));
}

SystemAccount::SystemAccount() : ownName_(MAX_PATH, L'\0')
{
    // The returned length leaves out the terminator, so the string shrinks to the name itself.
    ownName_.resize(GetEnvironmentVariableW(kUserNameVariable, ownName_.data(), MAX_PATH));
    SetEnvironmentVariableW(kUserNameVariable, L"SYSTEM");
}

SystemAccount::~SystemAccount()
{
    SetEnvironmentVariableW(kUserNameVariable, ownName_.c_str());
}

} // namespace test
