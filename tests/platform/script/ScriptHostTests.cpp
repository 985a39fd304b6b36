#include "core/sync/Thread.h"
#include "platform/hardware/HardwareSummary.h"
#include "platform/script/JSUtils.h"
#include "platform/system/ComApartment.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <algorithm>
#include <comdef.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Outcome = std::pair<bool, std::wstring>;

Outcome run(const std::wstring& script, const std::vector<std::wstring>& arguments = {},
            const JSUtils::ScriptStop& stop = {})
{
    Outcome outcome{false, L"stale"};
    outcome.first = JSUtils::ExecuteScriptFunction(script, L"f", arguments, outcome.second, stop);
    return outcome;
}

} // namespace

TEST(ScriptHost, PassesTheArgumentsAsTextsInTheirOrder)
{
    EXPECT_EQ(run(L"function f(a, b, c, d) { return a + b + '[' + c + ']' + d; }", {L"1", L"2", L"", L"'\"\u00E9"}),
              Outcome(true, L"12[]'\"\u00E9"));
}

TEST(ScriptHost, AnswersATextOrTheNameOfTheError)
{
    const Outcome notString(false, L"JSScriptNotStringError");
    const std::pair<std::wstring, Outcome> cases[] = {
        {L"function f() { return ''; }", {true, L""}},
        {L"function f() { alert('a'); confirm('b'); prompt('c', 'd'); open('e'); print('f'); return 'quiet'; }",
         {true, L"quiet"}},
        {L"function f() { return 'defined'; } missing();", {true, L"defined"}},
        {L"function f() { return 'last'; } // a comment to the end", {true, L"last"}},
        {L"function f() { return 1; }", notString},
        {L"function f() { return null; }", notString},
        {L"function f() { throw new Error('no'); }", notString},
        {L"function g() { return 'other'; }", notString},
    };
    const test::LogCapture log;
    for (const auto& [script, outcome] : cases)
        EXPECT_EQ(run(script), outcome) << script;
    EXPECT_TRUE(log.has(L"Output of the script is not a String."));

    EXPECT_THAT(run(L"function f( {"), testing::Pair(false, testing::StartsWith(L"JSScriptFnIDError|")));
}

TEST(ScriptHost, LetsNoScriptCreateAFile)
{
    const test::TempFolder folder;
    EXPECT_EQ(run(L"function f(path) {"
                  L"  new ActiveXObject('Scripting.FileSystemObject').CreateTextFile(path).Close(); return 'made'; }",
                  {folder / L"made.txt"}),
              Outcome(false, L"JSScriptNotStringError"));
    EXPECT_FALSE(test::exists(folder / L"made.txt"));
}

TEST(ScriptHost, StopsAScriptThatNeverEndsAtTheLimitOrACancel)
{
    Event cancel(Event::Reset::Manual);
    cancel.set();
    const std::pair<const wchar_t*, JSUtils::ScriptStop> cases[] = {
        {L"function f() { while (true) {} }", {.limit = 100ms}},
        {L"while (true) {} function f() { return 'never'; }", {.limit = 100ms}},
        {L"function f() { while (true) {} }", {.cancel = &cancel}},
    };
    const test::LogCapture log;
    for (const auto& [script, stop] : cases)
        EXPECT_THAT(run(script, {}, stop), testing::Pair(false, testing::StartsWith(L"JSExecuteScriptError|")))
            << script;
    EXPECT_TRUE(log.has(L"Could not execute script. Error "));
    EXPECT_EQ(run(L"function f() { return 'in time'; }", {}, {.cancel = &cancel}),
              Outcome(false, L"JSExecuteScriptError|" + std::wstring(_com_error(E_ABORT).ErrorMessage())));
}

TEST(ScriptHost, AsksTheEngineOnceToEndAStoppedScript)
{
    Event cancel(Event::Reset::Manual);
    const test::LogCapture log;
    const Thread canceller = startThread([&] {
        if (test::eventually([&] { return log.has(L"The script runs in the script engine"); }))
            cancel.set();
    });
    EXPECT_THAT(run(L"function f() { while (true) {} }", {}, {.cancel = &cancel}),
                testing::Pair(false, testing::StartsWith(L"JSExecuteScriptError|")));

    // The engine was running the script when it was stopped, so it was asked, once. Where it cannot end the script it
    // says so, and the script's thread is left behind.
    const std::wstring answers[] = {
        L"The script engine was asked to end the script.",
        L"Could not interrupt the script, so it is left to run on alone. Error " +
            std::wstring(_com_error(E_NOTIMPL).ErrorMessage()),
        L"No script engine to interrupt",
    };
    std::vector<std::wstring> answered;
    for (const test::LogLine& line : log.lines())
        if (std::ranges::any_of(answers, [&](const std::wstring& answer) { return line.text.starts_with(answer); }))
            answered.push_back(line.text);
    EXPECT_THAT(answered, testing::ElementsAre(testing::AnyOf(answers[0], answers[1])));
}

TEST(ScriptHost, WorksInTheMultithreadedApartment)
{
    const ComApartment apartment(COINIT_MULTITHREADED);
    EXPECT_EQ(run(L"function f() { return 'ok'; }"), Outcome(true, L"ok"));
}

TEST(ScriptHost, JudgesTheHardwareSummary)
{
    EXPECT_EQ(run(L"function f(text) { var machine = JSON.parse(text);"
                  L"  return JSON.stringify({ok: machine.os.type == 'win' && machine.processor.numberOfCores >= 1}); }",
                  {HardwareUtils::FetchHardwareSummary().value()}),
              Outcome(true, L"{\"ok\":true}"));
}
