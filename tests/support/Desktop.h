#pragma once

#include "core/sync/Event.h"
#include "core/sync/Thread.h"
#include "support/Recorder.h"

#include <string>

// What a Windows desktop has and Wine's lacks.
namespace test {

/// Makes a window of this process the shell's, without which no program can be started de-elevated.
class ShellWindow {
public:
    ShellWindow();
    ~ShellWindow();

private:
    Event ready_;
    Event done_;
    Thread owner_;
};

/// A running "explorer.exe", which is how a signed-in user is found. It is this process's own user.
class SignedInUser {
public:
    SignedInUser();

private:
    TempFolder folder_;
    Recorder shell_;
};

/// Gives this process the name of the system account, which is how it is recognised.
class SystemAccount {
public:
    SystemAccount();
    SystemAccount(const SystemAccount&) = delete;
    SystemAccount& operator=(const SystemAccount&) = delete;
    ~SystemAccount();

private:
    std::wstring ownName_;
};

} // namespace test
