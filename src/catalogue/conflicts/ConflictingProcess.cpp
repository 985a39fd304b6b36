#include "catalogue/conflicts/ConflictingProcess.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/sync/Clock.h"
#include "core/text/Regex.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/process/RunningProcesses.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace ConflictingProcess {
namespace {

constexpr LogChannel kLog{L"Felko", L"ConflictingProcess"};

constexpr int kChecksAfterSignal = 10;
constexpr auto kPauseBetweenChecks = 500ms;
constexpr auto kPauseBeforeSecondLook = 2s;

using Processes = std::vector<RunningProcessInfo>;
using Names = std::set<std::wstring>;

struct Match {
    RunningProcessInfo process;
    const ConflictingProcessInfo* record;
};

using Matches = std::vector<Match>;

enum class Signal { Quit, Kill };

bool isHeadless(const ConflictingProcessInfo& record)
{
    return record.headless == L"true";
}

bool isTerminable(const ConflictingProcessInfo& record)
{
    return isHeadless(record) && record.forceKillAllowed == L"true" && record.zervaOwned == L"true";
}

/// Without the programs that ship beside this library.
Processes listOtherProcesses()
{
    std::optional<Processes> processes = ProcessUtils::GetRunningProcesses();
    if (!processes)
        throw JV::CException(Status::Unexpected);

    const std::wstring ownFolder = FileUtils::NormalizePath(getModuleFolder()) + L'\\';
    std::erase_if(*processes,
                  [&](const RunningProcessInfo& process) { return startsWithNoCase(process.path, ownFolder); });
    return std::move(*processes);
}

/// Empty when the record names no folder or the process has none. A leading token is dropped, not resolved.
std::optional<bool> runsInRecordedFolder(const ConflictingProcessInfo& record, const RunningProcessInfo& process)
{
    if (record.RelativePath.empty())
        return std::nullopt;

    std::wstring path = regexReplaceNoCase(LR"(^\[.*?\])", record.RelativePath, L"");
    if (path.ends_with(L'\\'))
        path += process.name;

    const auto recorded = FileUtils::GetParentDirectory(FileUtils::NormalizePath(path));
    const auto actual = FileUtils::GetParentDirectory(FileUtils::NormalizePath(process.path));
    if (!recorded || recorded->empty() || !actual)
        return std::nullopt;
    return endsWithNoCase(*actual, *recorded);
}

bool describes(const ConflictingProcessInfo& record, const RunningProcessInfo& process)
{
    // With neither a name nor a folder to go by, the record would otherwise describe every process on the machine.
    if (record.RegularExpression.empty())
        return runsInRecordedFolder(record, process).value_or(false);
    return regexSearchNoCase(record.RegularExpression, process.name) &&
           runsInRecordedFolder(record, process).value_or(true);
}

Matches matchProcesses(const std::vector<ConflictingProcessInfo>& records, const Processes& processes)
{
    Matches matches;
    for (const ConflictingProcessInfo& record : records) {
        for (const RunningProcessInfo& process : processes) {
            if (describes(record, process))
                matches.push_back({process, &record});
        }
    }
    return matches;
}

std::wstring imageNamesOf(const Matches& matches)
{
    std::vector<std::wstring> names;
    for (const Match& match : matches)
        names.push_back(match.process.name);
    return joinStrings(names, L",");
}

/// Moves the matches whose programs have ended in time from `running` to `stopped`. A signal reaches every process of
/// the same file, not only the one that matched.
void terminateProcesses(Signal signal, Matches& running, Matches& stopped)
{
    if (running.empty())
        return;

    for (const auto& [process, record] : running) {
        if (signal == Signal::Quit)
            ProcessUtils::PostQuitToProcess(process.name, process.path);
        else
            ProcessUtils::KillProcessesByName(process.name, process.path);
    }
    const wchar_t* const signalName = signal == Signal::Quit ? L"quit" : L"kill";
    kLog.info(L"The list of processes that are sent the %s signal are: %s", signalName, imageNamesOf(running));

    for (int check = 0; check < kChecksAfterSignal; ++check) {
        for (Match& match : std::exchange(running, {})) {
            const RunningProcessInfo& process = match.process;
            const bool runs = !process.path.empty() && ProcessUtils::IsProcessRunning(process.name, process.path);
            (runs ? running : stopped).push_back(std::move(match));
        }
        if (running.empty())
            return;
        Clock::current().pause(kPauseBetweenChecks);
    }
    kLog.info(L"The list of processes that failed to %s are: %s", signalName, imageNamesOf(running));
}

/// A user cannot close a headless program, so the application that it serves is named instead, if one runs.
Names collectReportNames(const Matches& matches, const Processes& processes)
{
    const auto nameOf = [](const RunningProcessInfo& process, const std::wstring& preferred) {
        return preferred.empty() ? process.displayName : preferred;
    };

    Names names;
    for (const auto& [process, record] : matches) {
        Names parents;
        if (isHeadless(*record) && !record->ParentRegularExpression.empty()) {
            for (const RunningProcessInfo& candidate : processes) {
                if (regexSearchNoCase(record->ParentRegularExpression, candidate.name))
                    parents.insert(nameOf(candidate, record->ParentDisplayName));
            }
        }
        if (parents.empty())
            names.insert(nameOf(process, record->ProcessDisplayName));
        names.merge(parents);
    }
    return names;
}

std::wstring buildReport(const Names& running, const Names& stopped)
{
    if (running.empty() && stopped.empty())
        return {};

    XMLParser report;
    report.initWithXMLString(L"<errorData><conflictingProcesses></conflictingProcesses></errorData>");
    const XMLNode list = report.getNodeForXQuery(L"/errorData/conflictingProcesses");
    const auto add = [&](const Names& names, const wchar_t* attribute) {
        for (const std::wstring& name : names)
            report.addAttributeToNode(report.addChildToNode(L"process", name, list), attribute, L"true");
    };
    add(running, L"isRunning");
    add(stopped, L"isKilled");
    return report.getXMLString().value_or(L"");
}

} // namespace

std::vector<ConflictingProcessInfo> parseConflictingProcessXml(std::wstring_view xml)
{
    auto records = readConflictingProcessXml(xml);
    if (!records) {
        kLog.warn(L"Unable to parse conflicting process XML '%s'", xml);
        throw JV::CException(Status::XmlError);
    }
    return std::move(*records);
}

CheckResult checkConflictingProcesses(const std::vector<ConflictingProcessInfo>& records, CheckOptions options)
{
    if (records.empty())
        return {};

    Processes processes = listOtherProcesses();
    Matches matches = matchProcesses(records, processes);

    Matches terminable, stopped;
    std::ranges::copy_if(matches, std::back_inserter(terminable),
                         [](const Match& match) { return isTerminable(*match.record); });
    if (options.terminationAllowed && !terminable.empty()) {
        terminateProcesses(Signal::Quit, terminable, stopped);
        terminateProcesses(Signal::Kill, terminable, stopped);
        Clock::current().pause(kPauseBeforeSecondLook);
        processes = listOtherProcesses();
        matches = matchProcesses(records, processes);
    }

    const Names stoppedNames = options.reportTerminated ? collectReportNames(stopped, processes) : Names{};
    return {.stillRunning = !matches.empty(),
            .report = buildReport(collectReportNames(matches, processes), stoppedNames)};
}

} // namespace ConflictingProcess
