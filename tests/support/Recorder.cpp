#include "support/Recorder.h"

#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <stdexcept>

namespace test {
namespace {

bool runsProgram(const UniqueHandle& process, const std::wstring& program)
{
    wchar_t path[4 * MAX_PATH]{};
    DWORD size = std::size(path);
    return process && QueryFullProcessImageNameW(process.get(), 0, path, &size) && equalsNoCase(path, program);
}

} // namespace

Recorder::Recorder() : Recorder(RecorderRule()) {}

Recorder::Recorder(const RecorderRule& rule)
{
    behave(rule);
}

Recorder::~Recorder()
{
    // Waited for, so that the folders that they run in can be deleted.
    release();
    for (const RecordedCall& call : calls()) {
        const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, call.processId));
        if (runsProgram(process, call.program))
            WaitForSingleObject(process.get(), toWaitTime(5s));
    }
}

void Recorder::behave(const RecorderRule& rule)
{
    rules_.push_back(rule);
    writeFile(home_.path() + recorder::kRulesFile, recorder::encode(rules_));
}

std::string Recorder::image() const
{
    return readFile(builtFile(L"Recorder.exe")).append(recorder::kHomeMark) + recorder::encode(home_.path());
}

std::wstring Recorder::installAt(const std::wstring& path) const
{
    // Wine's own programs are hard links that every prefix shares, so they must not be written through.
    removeTree(path);
    return writeFile(path, image());
}

std::wstring Recorder::path() const
{
    const std::wstring program = home_ / L"Recorder.exe";
    return exists(program) ? program : installAt(program);
}

UniqueHandle Recorder::start(const std::wstring& program, const std::wstring& arguments) const
{
    std::wstring commandLine = concat(L'"', program, L"\" ", arguments);
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION child{};
    const std::size_t earlier = calls().size();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        throw std::runtime_error("cannot start " + toUTF8String(program));

    UniqueHandle process(child.hProcess);
    const UniqueHandle thread(child.hThread);
    waitForCalls(earlier + 1);
    return process;
}

std::vector<RecordedCall> Recorder::calls() const
{
    std::vector<RecordedCall> calls;
    while (const auto bytes = readAll(openForReading(home_.path() + recorder::callFile(calls.size()))))
        calls.push_back(recorder::decode<RecordedCall>(*bytes));
    return calls;
}

std::vector<RecordedCall> Recorder::waitForCalls(std::size_t count) const
{
    if (!eventually([&] { return calls().size() >= count; }))
        throw std::runtime_error("the recorder was not called");
    return calls();
}

void Recorder::release() const
{
    writeFile(home_.path() + recorder::kReleaseFile);
}

} // namespace test
