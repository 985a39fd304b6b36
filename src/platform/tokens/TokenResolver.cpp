#include "platform/tokens/TokenResolver.h"

#include "core/FileIO.h"
#include "core/sync/NamedLock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/process/ChildProcess.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Wow64.h"

#include <cstring>

namespace {

constexpr std::wstring_view kProgramName = L"\\TokenResolverx64.exe";

NamedLock cacheLock{L"PathTokenCache"};
PropertyMap cache;

std::wstring findResolver()
{
    std::wstring beside = concat(getModuleFolder(), kProgramName);
    if (existsAfterRepair(beside))
        return beside;

    std::wstring bundled = concat(getModuleFolder(), L"\\resources\\libraries", kProgramName);
    const auto shared = OSUtils::GetFolderPathById(FolderId::SharedComponents);
    return existsAfterRepair(bundled) || !shared ? bundled : concat(*shared, L"\\VORuv", kProgramName);
}

bool runHidden(std::wstring commandLine)
{
    STARTUPINFOW startup{.cb = sizeof startup, .dwFlags = STARTF_USESHOWWINDOW, .wShowWindow = SW_HIDE};
    ChildProcess child;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &startup, child.put()))
        return false;
    child.waitForExit();
    return true;
}

PropertyMap parseFolders(std::string_view bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));

    PropertyMap folders;
    for (const std::wstring& record : splitString(text.c_str(), L"{|}")) {
        if (const auto pieces = splitString(record, L"="); pieces.size() == 2)
            folders.emplace(pieces[0], pieces[1]);
    }
    return folders;
}

} // namespace

PropertyMap runTokenResolver(const std::wstring& program)
{
    const auto folder = getTempFolder();
    if (!folder)
        return {};
    const std::wstring output = appendPath(*folder, StringUtils::CreateGUIDString());
    if (!runHidden(concat(L'"', program, L"\" \"", output, L'"')))
        return {};

    const auto bytes = readAll(openForReading(output, FILE_SHARE_READ));
    if (!bytes)
        return {};
    DeleteFileW(output.c_str());
    return parseFolders(*bytes);
}

PropertyMap ensureTokenCache()
{
    const NamedLockGuard guard(cacheLock);
    if (cache.empty() && isWow64Process())
        cache = runTokenResolver(findResolver());
    return cache;
}
