#include "catalogue/services/UpdateLibrary.h"

#include "catalogue/services/JorExports.h"
#include "core/Exceptions.h"
#include "core/NativeLibrary.h"
#include "core/ScopeExit.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"UpdateManager"};

template <typename... Args>
[[noreturn]] void fail(LogFormat<Args...> format, const Args&... args)
{
    kLog.error(format, args...);
    throw JV::CException(Status::Unexpected);
}

JorPlatforms platformsOfThisMachine()
{
    const JorPlatforms everywhere = JorPlatforms::Win32 | JorPlatforms::Win64;
    return OSUtils::IsArm64() ? everywhere | JorPlatforms::WinArm64 : everywhere;
}

} // namespace

std::wstring findUpdateLibrary()
{
    std::wstring own = FileUtils::JoinPath(getModuleFolder(), L"Jor.dll");
    if (FileUtils::PathExists(own))
        return own;
    const std::optional<std::wstring> common =
        OSUtils::IsArm64() ? OSUtils::GetMakerCommonFilesFolder() : OSUtils::GetMakerCommonFilesX86Folder();
    return common ? FileUtils::JoinPath(*common, L"Zerva Desktop Common\\VORuv\\Jor.dll") : own;
}

std::wstring askUpdateLibrary(const std::wstring& path, const std::vector<std::wstring>& catalogues)
{
    NativeLibrary library;
    if (!library.load(path))
        fail(L"Unable to load JOR Library from path %s", path);

    auto* const createSession = library.find<decltype(jorCreateSession)>("jorCreateSession");
    auto* const setLogger = library.find<decltype(jorSetLoggerFnPtr)>("jorSetLoggerFnPtr");
    auto* const download = library.find<decltype(jorDownloadProductDqx)>("jorDownloadProductDqx");
    auto* const parse = library.find<decltype(jorParseProductDqx)>("jorParseProductDqx");
    auto* const getUpdates = library.find<decltype(jorGetLatestApplicableUpdates)>("jorGetLatestApplicableUpdates");
    auto* const terminateSession = library.find<decltype(jorTerminateSession)>("jorTerminateSession");
    if (!createSession || !download || !parse || !getUpdates || !terminateSession)
        fail(L"failed to load functions from jor library");

    kLog.info(L"Going to create JOR Library session");
    JorSession* session = nullptr;
    if (const JorResult result = createSession(&session, 0); result == JorResult::Failure)
        fail(L"Failed to create jor session with code %d", result);
    const ScopeExit endSession([&] { terminateSession(session); });
    if (setLogger)
        setLogger(logFunction());

    kLog.info(L"Going to Parse DQX XML");
    for (const std::wstring& catalogue : catalogues) {
        if (parse(session, catalogue.c_str(), platformsOfThisMachine()) != JorResult::Success)
            fail(L"Failed to parse the product DQX");
    }

    kLog.info(L"Going to get latest updates from DQX using JOR");
    const wchar_t* updates = nullptr;
    if (const JorResult result = getUpdates(session, nullptr, &updates); result != JorResult::Success)
        fail(L"Failed to get latest updates from the product DQX using JOR with status %d", result);
    if (updates)
        kLog.trace(L"Updates returned by JOR Library are = '%s'", updates);

    kLog.info(L"Going to terminate JOR session");
    return updates ? updates : L"";
}
