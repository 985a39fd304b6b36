#include "catalogue/conflicts/ConflictingProcess.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "support/Failures.h"
#include "support/LibraryFolder.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"
#include "support/TestClock.h"

#include <gmock/gmock.h>

namespace {

using ConflictingProcess::checkConflictingProcesses;
using ConflictingProcess::CheckResult;
using testing::ElementsAre;
using testing::IsEmpty;

ConflictingProcessInfo terminable(const std::wstring& expression)
{
    return {.RegularExpression = expression, .headless = L"true", .forceKillAllowed = L"true", .zervaOwned = L"true"};
}

/// The report's names, in its order, each followed by "+" when it runs and by "-" when it was stopped.
std::vector<std::wstring> namesIn(const CheckResult& result)
{
    std::vector<std::wstring> names;
    XMLParser report;
    if (result.report.empty() || !report.initWithXMLString(result.report))
        return names;
    for (const XMLNode& node : report.getNodeListForXQuery(L"/errorData/conflictingProcesses/process")) {
        names.push_back(node.text() + (node.attribute(L"isRunning") == L"true" ? L"+" : L"") +
                        (node.attribute(L"isKilled") == L"true" ? L"-" : L""));
    }
    return names;
}

/// STILL_ACTIVE while it runs.
DWORD exitCodeOf(const UniqueHandle& process)
{
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

class ConflictingProcesses : public testing::Test {
protected:
    ConflictingProcesses() { programs.behave({.when = L"stubborn", .stay = true, .ignoreQuit = true}); }

    UniqueHandle start(const std::wstring& path, const std::wstring& arguments = {})
    {
        return programs.start(programs.installAt(path), arguments);
    }

    test::LogCapture log;
    test::TempFolder temp;
    test::Recorder programs{{.stay = true}};
};

TEST_F(ConflictingProcesses, ARecordMatchesByNameAndFolder)
{
    start(temp / L"App\\bin\\PaintTool.exe");

    const struct {
        const wchar_t* expression;
        const wchar_t* path;
        bool matches;
    } cases[] = {
        {L"tool", L"", true},
        {L"^painttool\\.exe$", L"", true},
        {L"^tool", L"", false},
        {L"tool(", L"", false},
        {L"tool", L"[INSTALLDIR]/app/BIN/Other.exe", true},
        {L"tool", L"[INSTALLDIR]\\bin\\", true},
        {L"tool", L"[INSTALLDIR]", true},
        {L"tool", L"[INSTALLDIR]\\App\\", false},
        {L"tool", L"[INSTALLDIR]\\lib\\PaintTool.exe", false},
        {L"", L"[INSTALLDIR]\\App\\bin\\", true},
        {L"", L"", false},
        {L"", L"[INSTALLDIR]", false},
        {L"", L"Other.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expression << " in " << c.path);
        const CheckResult result =
            checkConflictingProcesses({{.RegularExpression = c.expression, .RelativePath = c.path}});
        EXPECT_EQ(result.stillRunning, c.matches);
        EXPECT_EQ(result.report.empty(), !c.matches);
    }
}

TEST_F(ConflictingProcesses, AreReportedOnceUnderTheNamesThatAUserKnows)
{
    start(temp / L"Agent.exe");
    start(temp / L"Paint.exe");

    const auto reportOf = [](std::wstring headless, std::wstring parent, std::wstring parentName) {
        return namesIn(checkConflictingProcesses({{L"^agent", L"Agent", L"", parent, parentName, headless}}));
    };
    EXPECT_THAT(reportOf(L"true", L"^paint", L"Paint & Draw"), ElementsAre(L"Paint & Draw+"));
    EXPECT_THAT(reportOf(L"true", L"^paint", L""), ElementsAre(L"Paint.exe+"));
    EXPECT_THAT(reportOf(L"true", L"^absent", L"Absent"), ElementsAre(L"Agent+"));
    EXPECT_THAT(reportOf(L"True", L"^paint", L"Paint"), ElementsAre(L"Agent+"));

    EXPECT_THAT(namesIn(checkConflictingProcesses({{L"^(agent|paint)", L"suite"}, {L"^paint"}, {L"^agent"}})),
                ElementsAre(L"Agent.exe+", L"Paint.exe+", L"suite+"));
}

TEST_F(ConflictingProcesses, OnlyTheLibrarysOwnFolderIsExempt)
{
    const test::LibraryFolder own;
    start(toUpperAscii(own.path()) + L"\\AgentA.exe");
    start(own / L"below\\AgentB.exe");
    start(own.path() + L"-sibling\\AgentC.exe");
    EXPECT_THAT(namesIn(checkConflictingProcesses({{L"^agent"}})), ElementsAre(L"AgentC.exe+"));
}

TEST_F(ConflictingProcesses, NothingIsStoppedWithoutLeaveAndAllThreeFlags)
{
    const UniqueHandle agent = start(temp / L"Agent.exe");
    EXPECT_TRUE(checkConflictingProcesses({terminable(L"^agent")}).stillRunning);

    for (const auto flag : {&ConflictingProcessInfo::headless, &ConflictingProcessInfo::forceKillAllowed,
                            &ConflictingProcessInfo::zervaOwned}) {
        ConflictingProcessInfo record = terminable(L"^agent");
        record.*flag = L"TRUE";
        EXPECT_TRUE(checkConflictingProcesses({record}, {.terminationAllowed = true}).stillRunning);
    }
    EXPECT_FALSE(checkConflictingProcesses({terminable(L"")}, {.terminationAllowed = true}).stillRunning);
    EXPECT_EQ(exitCodeOf(agent), STILL_ACTIVE);
}

TEST_F(ConflictingProcesses, AreAskedToQuitBeforeTheyAreKilled)
{
    constexpr DWORD kKilled = 9;
    const test::TestClock clock(1s);
    const UniqueHandle polite = start(temp / L"App\\bin\\AgentA.exe");
    const UniqueHandle stubborn = start(temp / L"App\\bin\\AgentB.exe", L"stubborn");
    const UniqueHandle namesake = start(temp / L"Other\\AgentB.exe");
    start(temp / L"Paint.exe");

    ConflictingProcessInfo agents = terminable(L"^agent");
    agents.RelativePath = L"[INSTALLDIR]\\bin\\";
    const CheckResult result =
        checkConflictingProcesses({agents, {L"^paint"}}, {.terminationAllowed = true, .reportTerminated = true});

    EXPECT_TRUE(result.stillRunning);
    EXPECT_THAT(namesIn(result), ElementsAre(L"Paint.exe+", L"AgentA.exe-", L"AgentB.exe-"));
    EXPECT_EQ(exitCodeOf(polite), 0U);
    EXPECT_EQ(exitCodeOf(stubborn), kKilled);
    EXPECT_EQ(exitCodeOf(namesake), STILL_ACTIVE);
    EXPECT_TRUE(log.has(L"The list of processes that failed to quit are: AgentB.exe"));
    EXPECT_THAT(clock.pauses(), ElementsAre(2s));

    const CheckResult quiet = checkConflictingProcesses({terminable(L"^agent")}, {.terminationAllowed = true});
    EXPECT_FALSE(quiet.stillRunning);
    EXPECT_THAT(quiet.report, IsEmpty());
}

TEST_F(ConflictingProcesses, AreReadFromXmlOrRefused)
{
    using ConflictingProcess::parseConflictingProcessXml;
    EXPECT_THAT(parseConflictingProcessXml(LR"(<ConflictingProcesses><ConflictingProcess zervaOwned="true">
                    <RegularExpression>a&amp;b</RegularExpression><ParentDisplayName>P</ParentDisplayName>
                    </ConflictingProcess></ConflictingProcesses>)"),
                ElementsAre(ConflictingProcessInfo{L"a&b", L"", L"", L"", L"P", L"", L"", L"true"}));
    EXPECT_THAT(parseConflictingProcessXml(L"<Other/>"), IsEmpty());
    EXPECT_EQ(test::statusOf([] { parseConflictingProcessXml(L"<Open>"); }), Status::XmlError);
}

} // namespace
