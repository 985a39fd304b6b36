// The program behind test::Recorder.

#include "support/RecorderProtocol.h"

namespace {

using namespace test;

constexpr int kBroken = 0xBAD;

std::string readBytes(const std::wstring& path)
{
    return readAll(openForReading(path)).value_or("");
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

RecordedCall describeCall(int count, wchar_t** arguments)
{
    wchar_t program[4 * MAX_PATH]{};
    wchar_t folder[4 * MAX_PATH]{};
    GetModuleFileNameW(nullptr, program, std::size(program));
    GetCurrentDirectoryW(std::size(folder), folder);
    RecordedCall call{GetCurrentProcessId(), program, folder, GetCommandLineW(), {arguments + 1, arguments + count}};

    for (const std::wstring& argument : call.arguments) {
        for (std::wstring path : {argument, argument.substr(argument.find(L'=') + 1)}) {
            if (auto bytes = readAll(openForReading(path)))
                call.files[path] = std::move(*bytes);
        }
    }
    return call;
}

RecorderRule ruleFor(const RecordedCall& call, const std::wstring& home)
{
    RecorderRule chosen;
    for (const auto& rule : recorder::decode<std::vector<RecorderRule>>(readBytes(home + recorder::kRulesFile))) {
        if (call.commandLine.find(rule.when) != std::wstring::npos)
            chosen = rule;
    }
    return chosen;
}

std::wstring fileToWrite(const RecorderRule& rule, const RecordedCall& call)
{
    std::wstring path = rule.writeFile;
    for (const std::wstring& argument : call.arguments) {
        if (rule.writeToArgument == L"*")
            path = argument;
        else if (!rule.writeToArgument.empty() && argument.starts_with(rule.writeToArgument))
            path = argument.substr(rule.writeToArgument.size());
    }
    return path;
}

/// The record appears whole, under the first number that is free.
bool note(const RecordedCall& call, const std::wstring& home)
{
    const std::wstring draft = home + L"\\draft" + std::to_wstring(call.processId);
    if (!writeAll(createForWriting(draft), recorder::encode(call)))
        return false;
    for (std::size_t index = 0; !MoveFileW(draft.c_str(), (home + recorder::callFile(index)).c_str()); ++index) {
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

bool isAskedToQuit()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace

int wmain(int count, wchar_t** arguments)
{
    const RecordedCall call = describeCall(count, arguments);
    const std::string image = readBytes(call.program);
    const auto home = recorder::decode<std::wstring>(
        std::string_view(image).substr(image.rfind(recorder::kHomeMark) + recorder::kHomeMark.size()));
    const RecorderRule rule = ruleFor(call, home);

    if (const std::wstring path = fileToWrite(rule, call);
        !path.empty() && !writeAll(createForWriting(path), rule.content))
        return kBroken;
    const UniqueFile held =
        rule.holdFile.empty() ? UniqueFile() : openFile(rule.holdFile, GENERIC_READ, 0, OPEN_ALWAYS);
    if ((!rule.holdFile.empty() && !held) || (!rule.loadLibrary.empty() && !LoadLibraryW(rule.loadLibrary.c_str())))
        return kBroken;

    // The first look makes the message queue, which must be there before anybody learns of this process.
    if (rule.stay)
        isAskedToQuit();
    if (!note(call, home))
        return kBroken;
    while (rule.stay && exists(home) && !exists(home + recorder::kReleaseFile) && (rule.ignoreQuit || !isAskedToQuit()))
        Sleep(10);
    return static_cast<int>(rule.exitCode);
}
