#include "core/ScopeExit.h"
#include "core/text/Strings.h"
#include "platform/process/ProcessLaunch.h"
#include "support/Desktop.h"
#include "support/ImportSlot.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <wtsapi32.h>

/// Wine lists no sessions. This is the slot of the import table through which the program asks for them.
extern decltype(&WTSEnumerateSessionsW) sessionLister asm("__imp_WTSEnumerateSessionsW");
/// Wine's processes are always an administrator's. This is how the program looks for that group in its token.
extern decltype(&IsWellKnownSid) wellKnownSidCheck asm("__imp_IsWellKnownSid");
decltype(&IsWellKnownSid) realWellKnownSidCheck;

using namespace ProcessUtils;
using testing::ElementsAre;

namespace {

class ProcessLaunch : public testing::Test {
protected:
    const test::LogCapture log_;
    const test::TempFolder folder_;
    test::Recorder recorder_{{.exitCode = 7}};
    const std::wstring program_ = recorder_.installAt(folder_ / L"My App\\app.exe");
};

BOOL listOwnSession(HANDLE, DWORD, DWORD, WTS_SESSION_INFOW** list, DWORD* count)
{
    *count = 2;
    *list = static_cast<WTS_SESSION_INFOW*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, *count * sizeof **list));
    (*list)[0].State = WTSDisconnected;
    (*list)[1].State = WTSActive;
    return ProcessIdToSessionId(GetCurrentProcessId(), &(*list)[1].SessionId);
}

BOOL WINAPI seeNoAdministrators(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return type != WinBuiltinAdministratorsSid && realWellKnownSidCheck(sid, type);
}

bool isImpersonating()
{
    UniqueHandle token;
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put());
}

} // namespace

TEST_F(ProcessLaunch, HandsOverArgumentsIntactAndReturnsTheExitCode)
{
    const ProcessUtils::Arguments arguments = {
        L"a b",        LR"(C:\x y\)", L"C:\\z\\", L"\"pre quoted\" too", L"\u00E9", L"", LR"(x" "--evil)", L"tab\there",
        LR"(a\\"b\c)", L"\"",         LR"(\\)",
    };
    const LaunchResult result = LaunchProcess(program_, arguments, {.wait = true});

    EXPECT_TRUE(result);
    EXPECT_EQ(result.exitCode, 7U);
    const test::RecordedCall call = recorder_.calls().at(0);
    EXPECT_EQ(call.arguments, arguments);
    EXPECT_EQ(call.workingFolder, folder_ / L"My App");
}

TEST_F(ProcessLaunch, CanLeaveWhatACallerQuotedAsItStands)
{
    const ProcessUtils::Arguments pieces = {
        LR"("C:\My Files\doc.txt")", L"", L"a b", L"   ", LR"(x"y)", LR"("pre quoted" too)", L"",
    };
    const std::wstring commandLine =
        QuoteCommandPath(program_) + LR"( "C:\My Files\doc.txt" "a b" "   " "x\"y" "pre quoted" too)";
    const auto arguments = ElementsAre(LR"(C:\My Files\doc.txt)", L"a b", L"   ", LR"(x"y)", L"pre quoted", L"too");
    constexpr LaunchOptions kKeepQuoted{.wait = true, .quoting = ArgumentQuoting::KeepQuoted};

    ASSERT_TRUE(LaunchProcess(program_, pieces, kKeepQuoted));
    {
        const test::ImportSlot unelevated(wellKnownSidCheck, seeNoAdministrators, realWellKnownSidCheck);
        ASSERT_TRUE(LaunchProcessDeElevated(program_, pieces, kKeepQuoted));
        EXPECT_FALSE(log_.has(L"Launching Process as DeElevated"));
    }
    {
        const test::ShellWindow shell;
        ASSERT_TRUE(LaunchProcessDeElevated(program_, pieces, kKeepQuoted));
        EXPECT_TRUE(log_.has(L"SUCCESSFUL"));
    }
    for (const test::RecordedCall& call : recorder_.calls()) {
        EXPECT_EQ(call.commandLine, commandLine);
        EXPECT_THAT(call.arguments, arguments);
    }
    EXPECT_EQ(recorder_.calls().size(), 3U);
}

TEST_F(ProcessLaunch, ReturnsAtOnceUnlessToldToWait)
{
    recorder_.behave({.exitCode = 7, .stay = true});
    const LaunchResult result = LaunchProcess(L'"' + program_ + L'"', {});
    EXPECT_TRUE(result);
    EXPECT_EQ(result.exitCode, 0U);
    EXPECT_EQ(recorder_.waitForCalls(1).at(0).program, program_);
}

TEST_F(ProcessLaunch, AFailureAlwaysHasAnError)
{
    EXPECT_EQ(LaunchProcess(folder_ / L"missing.exe", {}).lastError, DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(log_.has(L"CreateProcess failed! Error: 2"));
    EXPECT_FALSE(LaunchProcess(L"", {}));

    // Running the program elevated instead would be worse than not running it.
    EXPECT_FALSE(LaunchProcessDeElevated(program_, {}, {.wait = true}));
    EXPECT_TRUE(log_.has(L"Could not get Shell window or any user window"));
    EXPECT_TRUE(recorder_.calls().empty());
}

TEST_F(ProcessLaunch, RunsAsTheShellsUser)
{
    const test::ShellWindow shell;
    EXPECT_EQ(LaunchProcessDeElevated(program_, {L"a b"}, {.wait = true}).exitCode, 7U);
    EXPECT_THAT(recorder_.calls().at(0).arguments, ElementsAre(L"a b"));
    EXPECT_TRUE(log_.has(L"SUCCESSFUL"));

    EXPECT_EQ(LaunchProcessDeElevated(folder_ / L"missing.exe", {}).lastError, DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(ProcessLaunch, OnlyTheSystemAccountServesEachSignedInUserOnce)
{
    const test::SignedInUser twoShellsOfOneUser[2];
    EXPECT_FALSE(LaunchProcessDeElevatedForAllSignedInUsers(program_, {}));

    const test::SystemAccount system;
    const auto results = LaunchProcessDeElevatedForAllSignedInUsers(program_, {}).value();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_TRUE(results[0].sid.starts_with(L"S-1-5-21-"));
    EXPECT_EQ(results[0].lastError, 0U);
    EXPECT_EQ(results[0].exitCode, 7U);
    EXPECT_EQ(recorder_.calls().size(), 1U);

    EXPECT_EQ(LaunchProcessDeElevatedForAllSignedInUsers(folder_ / L"missing.exe", {}).value().at(0).lastError,
              DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(ProcessLaunch, ImpersonatesTheShellOfTheActiveSessionForAScope)
{
    const test::SignedInUser user;
    EXPECT_FALSE(ExplorerContext().isImpersonating());
    EXPECT_TRUE(log_.has(L"Unable to find explorer processID"));

    DWORD protection = 0;
    VirtualProtect(&sessionLister, sizeof sessionLister, PAGE_READWRITE, &protection);
    const ScopeExit restore([real = std::exchange(sessionLister, listOwnSession)] { sessionLister = real; });
    {
        const ExplorerContext context;
        EXPECT_TRUE(context.isImpersonating());
        EXPECT_TRUE(isImpersonating());
    }
    EXPECT_FALSE(isImpersonating());
}

TEST_F(ProcessLaunch, TheRecorderCanStandInForTheSystemsPrograms)
{
    const std::wstring commandFile = test::writeFile(folder_ / L"command.xml", "<install/>");
    recorder_.behave({.when = L"--fail", .exitCode = 3, .writeToArgument = L"--errorFile=", .content = "why"});

    for (const wchar_t* name : {L"WindowsPowerShell\\v1.0\\powershell.exe", L"dism.exe"}) {
        const std::wstring program = recorder_.installAt(concat(L"C:\\windows\\system32\\", name));
        EXPECT_EQ(LaunchProcess(program, {L"--xml=" + commandFile}, {.wait = true}).exitCode, 7U);
        EXPECT_EQ(LaunchProcess(program, {L"--fail", L"--errorFile=" + folder_ / L"error"}, {.wait = true}).exitCode,
                  3U);
    }
    EXPECT_EQ(recorder_.calls().at(0).files.at(commandFile), "<install/>");
    EXPECT_EQ(test::readFile(folder_ / L"error"), "why");
}
