#include "core/sync/Clock.h"
#include "core/text/Strings.h"
#include "platform/process/FileHolders.h"
#include "platform/process/HandleScan.h"
#include "platform/process/ProcessIdentity.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/process/RunningProcesses.h"
#include "support/ImportSlot.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>
#include <sddl.h>

/// The slot of the import table through which the library reads a process's image path. Wine starts no program at a
/// path too long to be read, so the test makes one path unreadable here.
extern decltype(&QueryFullProcessImageNameW) imagePathReader asm("__imp_QueryFullProcessImageNameW");

using namespace ProcessUtils;
using testing::Contains;
using testing::FieldsAre;

namespace {

class RunningProcesses : public testing::Test {
protected:
    UniqueHandle start(std::wstring_view name) { return recorder_.start(recorder_.installAt(folder_ / name)); }

    const test::LogCapture log_;
    const test::TempFolder folder_;
    test::Recorder recorder_{{.exitCode = 5, .stay = true}};
};

/// Whose image path cannot be read.
DWORD unreadableProcess = 0;
decltype(&QueryFullProcessImageNameW) realImagePathReader = nullptr;

BOOL WINAPI readImagePathOfOthers(HANDLE process, DWORD flags, LPWSTR path, PDWORD size)
{
    if (GetProcessId(process) == unreadableProcess) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return realImagePathReader(process, flags, path, size);
}

DWORD exitCodeOf(const UniqueHandle& process, std::chrono::milliseconds patience = {})
{
    DWORD code = 0;
    WaitForSingleObject(process.get(), toWaitTime(patience));
    GetExitCodeProcess(process.get(), &code);
    return code;
}

bool debugPrivilegeIsOn()
{
    UniqueHandle token;
    LUID debug{};
    PRIVILEGE_SET asked{.PrivilegeCount = 1, .Control = PRIVILEGE_SET_ALL_NECESSARY};
    BOOL on = FALSE;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put());
    LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug);
    asked.Privilege[0].Luid = debug;
    return PrivilegeCheck(token.get(), &asked, &on) && on;
}

} // namespace

TEST_F(RunningProcesses, ListsEachUnderItsBestName)
{
    const UniqueHandle plain = start(L"plain.exe");
    const UniqueHandle otherHost = start(L"a\\rundll32.exe");
    recorder_.behave({.loadLibrary = recorder_.installAt(folder_ / L"MyPlonderket.cpl"), .stay = true});
    const UniqueHandle panel = start(L"b\\RunDll32.exe");

    const auto processes = GetRunningProcesses().value();
    EXPECT_THAT(processes,
                Contains(FieldsAre(GetProcessId(plain.get()), L"plain.exe", L"plain.exe", folder_ / L"plain.exe")));
    EXPECT_THAT(processes, Contains(FieldsAre(GetProcessId(otherHost.get()), L"rundll32.exe", L"rundll32.exe",
                                              folder_ / L"a\\rundll32.exe")));
    EXPECT_THAT(processes, Contains(FieldsAre(GetProcessId(panel.get()), L"MyPlonderket.cpl",
                                              L"Zerva Plonderket Preferences", L"")));

    EXPECT_EQ(GetVersionResourceString(test::builtFile(L"platform_tests.exe")), std::nullopt);
    EXPECT_EQ(GetVersionResourceString(L"C:\\windows\\system32\\kernel32.dll"), L"Wine kernel DLL");
}

TEST_F(RunningProcesses, KillsOnlyThoseOfThatNameAtThatPath)
{
    const UniqueHandle doomed[] = {start(L"Foo\\app.exe"), start(L"Foo\\sub\\app.exe")};
    const UniqueHandle elsewhere = start(L"Foobar\\app.exe");
    const UniqueHandle otherName = start(L"Foo\\x\\App.exe");

    EXPECT_EQ(KillProcessesByName(L"app.exe", folder_ / std::wstring(MAX_PATH, L'x')).ended, 0);
    EXPECT_EQ(KillProcessesByName(L"app.exe", toUpperAscii(folder_ / L"Foo\\")).ended, 2);
    for (const UniqueHandle& process : doomed)
        EXPECT_EQ(exitCodeOf(process), 9U);
    EXPECT_EQ(exitCodeOf(elsewhere), STILL_ACTIVE);

    EXPECT_EQ(KillProcessesByName(L"app.exe").ended, 1);
    EXPECT_EQ(exitCodeOf(otherName), STILL_ACTIVE);
}

TEST_F(RunningProcesses, OneWhosePathCannotBeReadIsNeverTakenForOneAtThePath)
{
    const UniqueHandle unknown = start(L"Foo\\unknown\\app.exe");
    const UniqueHandle known = start(L"Foo\\app.exe");

    unreadableProcess = GetProcessId(unknown.get());
    const test::ImportSlot pathReads(imagePathReader, readImagePathOfOthers, realImagePathReader);

    PostQuitToProcess(L"app.exe", folder_ / L"Foo");
    EXPECT_EQ(exitCodeOf(known, test::kPatience), 5U);
    EXPECT_EQ(KillProcessesByName(L"app.exe", folder_ / L"Foo").ended, 0);
    EXPECT_EQ(exitCodeOf(unknown), STILL_ACTIVE);
    EXPECT_EQ(KillProcessesByName(L"app.exe").ended, 1);
}

TEST_F(RunningProcesses, OneThatMayNotBeKilledIsAFailure)
{
    const UniqueHandle guarded = start(L"a\\guarded.exe");
    const UniqueHandle mortal = start(L"b\\guarded.exe");
    UniqueLocal<PSECURITY_DESCRIPTOR> allButTerminate;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x1FFFFE;;;WD)", SDDL_REVISION_1,
                                                         allButTerminate.put(), nullptr);
    ASSERT_TRUE(SetKernelObjectSecurity(guarded.get(), DACL_SECURITY_INFORMATION, allButTerminate.get()));

    EXPECT_THAT(KillProcessesByName(L"guarded.exe", folder_.path()),
                FieldsAre(KillResult::kFailed, folder_ / L"a\\guarded.exe"));
    EXPECT_TRUE(log_.has(L"Not able to kill process: guarded.exe Error: 5"));
    EXPECT_EQ(exitCodeOf(mortal), 9U);
}

TEST_F(RunningProcesses, AsksOnlyThoseAtThatPathToQuit)
{
    const UniqueHandle asked = start(L"a\\app.exe");
    const UniqueHandle other = start(L"b\\app.exe");

    PostQuitToProcess(L"app.exe", folder_ / L"a\\app.exe");
    EXPECT_EQ(exitCodeOf(asked, test::kPatience), 5U);
    EXPECT_EQ(exitCodeOf(other), STILL_ACTIVE);
}

TEST_F(RunningProcesses, NamesWhoHoldsAFile)
{
    const std::wstring document = test::writeFile(folder_ / L"Data\\Letter.txt");
    const std::wstring plugIn = recorder_.installAt(folder_ / L"Data\\Sub\\PlugIn.dll");
    recorder_.behave({.holdFile = document, .stay = true});
    start(L"Editor.exe");
    recorder_.behave({.loadLibrary = plugIn, .stay = true});
    start(L"Host.exe");

    EXPECT_EQ(GetProcessesUsingPath(toLowerAscii(document)), (FileHolders{{document, L"Editor.exe"}}));
    EXPECT_EQ(GetProcessesUsingPath(plugIn), (FileHolders{{L"plugin.dll", L"Host.exe"}}));
    EXPECT_EQ(GetProcessesUsingPath(folder_ / L"Data"),
              (FileHolders{{document, L"Editor.exe"}, {L"\\sub\\plugin.dll", L"Host.exe"}}));
}

TEST_F(RunningProcesses, NoThreadSwitchesTheDebugPrivilegeOffUnderAnother)
{
    const std::pair<const char*, std::function<void()>> users[] = {
        {"listing", [] { GetRunningProcesses(); }},
        {"launching for every user", [] { LaunchForSignedInUsers({.commandLine = L"missing.exe"}); }},
        {"looking for one", [] { IsProcessRunning(L"missing.exe", L""); }},
    };
    for (const auto& [name, use] : users) {
        EnableDebugPrivilege(false);
        {
            const DebugPrivilegeHold another;
            use();
            EXPECT_TRUE(debugPrivilegeIsOn()) << name;
        }
        EXPECT_FALSE(debugPrivilegeIsOn()) << name;
    }

    IsProcessRunning(L"missing.exe", L"");
    EXPECT_TRUE(debugPrivilegeIsOn());
    GetRunningProcesses();
    EXPECT_FALSE(debugPrivilegeIsOn());
}

TEST_F(RunningProcesses, ALookUpThatHangsIsLeftBehind)
{
    const auto unblock = std::make_shared<Event>(Event::Reset::Manual);
    const auto lookUp = [unblock](const OpenHandle& handle) {
        if (handle.processId % 2 == 0)
            unblock->wait();
        return std::optional(std::to_wstring(handle.processId));
    };

    EXPECT_THAT(lookUpHandles({{1}, {2}, {3}, {4}}, lookUp),
                testing::ElementsAre(FieldsAre(1U, L"1"), FieldsAre(3U, L"3")));
    unblock->set();
    EXPECT_TRUE(test::eventually([&] { return unblock.use_count() == 2; }));
}
