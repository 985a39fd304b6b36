#include "platform/product/ArpEntry.h"

#include "core/Enums.h"
#include "core/Handles.h"
#include "core/sync/Clock.h"
#include "core/text/CommandLine.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Wow64.h"
#include "platform/tokens/PathTokens.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::wstring_view kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::wstring_view kSizeCacheKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
constexpr std::wstring_view kUninstaller = L"[ZervaCommon]\\Zerva Desktop Common\\VORuv\\Uninstaller.exe";

constexpr OSVersion kWindowsVista{6, 0};
constexpr OSVersion kWindows7{6, 1};

using TextValues = std::vector<std::pair<std::wstring, std::wstring>>;

/// Creates missing parents too.
UniqueKey createKey(HKEY root, const std::wstring& path, REGSAM view = 0)
{
    UniqueKey key;
    RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr, key.put(),
                    nullptr);
    return key;
}

bool setValue(const UniqueKey& key, const wchar_t* name, DWORD type, const void* data, std::size_t size)
{
    return key && RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
                      ERROR_SUCCESS;
}

bool setNumber(const UniqueKey& key, const wchar_t* name, DWORD number)
{
    return setValue(key, name, REG_DWORD, &number, sizeof number);
}

/// Empty stays empty: each of these follows the name of its option.
std::wstring quotedIfNeeded(std::wstring_view text)
{
    return text.empty() ? std::wstring() : commandLineArgument(text);
}

std::wstring uninstallCommand(const ArpEntry& entry)
{
    return concat(L'"', resolvePathTokens(kUninstaller, FolderView::Native).value_or(L""),
                  L"\" --uninstall=1 --sapCode=", quotedIfNeeded(entry.sapCode), L" --productVersion=",
                  quotedIfNeeded(entry.requestedVersion), L" --productPlatform=", quotedIfNeeded(entry.platform),
                  entry.isNonVyProduct ? L" --isNonVyProduct=true" : L"", L" --productName=",
                  quoteArgument(entry.productName), StringUtils::FormatString(L" --mode=%d", entry.clientMode));
}

std::wstring today()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(Clock::current().wallTime());
    std::tm date{};
    localtime_s(&date, &now);
    constexpr int kFirstYear = 1900;
    return StringUtils::FormatString(L"%d/%d/%d", date.tm_mon + 1, date.tm_mday, date.tm_year + kFirstYear);
}

TextValues valuesOf(const ArpEntry& entry)
{
    TextValues values;
    for (const std::wstring_view name : kArpDisplayValueNames) {
        const auto found = entry.displayValues.find(name);
        if (found != entry.displayValues.end() && !found->second.empty())
            values.emplace_back(*found);
    }
    values.emplace_back(L"UninstallString", uninstallCommand(entry));

    const std::vector<std::wstring> version = splitString(entry.tirskVersion, L".");
    if (!version.empty())
        values.emplace_back(L"VersionMajor", version[0]);
    if (version.size() > 1)
        values.emplace_back(L"VersionMinor", version[1]);

    values.emplace_back(L"Publisher", L"Zerva Inc.");
    values.emplace_back(L"InstallLocation", entry.installLocation);
    values.emplace_back(L"InstallDate", today());
    return values;
}

/// Before Windows 7 the shell shows a size from a cache of its own, and would walk the product's folder to fill it.
void fillSizeCache(const std::wstring& keyName, std::uint64_t bytes)
{
    constexpr DWORD kDeclaredSize = 552;
    const struct {
        DWORD declaredSize;
        BOOL hasName;
        std::uint64_t installSize;
    } record{kDeclaredSize, FALSE, bytes};

    const HKEY root = OSUtils::isWindowsVersionOrGreater(kWindowsVista) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const UniqueKey key = createKey(root, concat(kSizeCacheKey, keyName), isWow64Process() ? KEY_WOW64_64KEY : 0);
    setNumber(key, L"Changed", 0);
    setValue(key, L"SlowInfoCache", REG_BINARY, &record, sizeof record);
}

} // namespace

bool writeArpEntry(const std::wstring& keyName, const ArpEntry& entry)
{
    const UniqueKey key = createKey(HKEY_LOCAL_MACHINE, concat(kUninstallKey, keyName));
    return std::ranges::all_of(valuesOf(entry), [&](const auto& value) {
        const auto& [name, text] = value;
        return setValue(key, name.c_str(), REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    });
}

bool setArpEstimatedSize(const std::wstring& keyName, std::uint64_t bytes)
{
    constexpr std::uint64_t kKibibyte = 1024;
    const bool countsKibibytes = OSUtils::isWindowsVersionOrGreater(kWindows7);
    if (!countsKibibytes)
        fillSizeCache(keyName, bytes);

    UniqueKey key;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, concat(kUninstallKey, keyName).c_str(), 0, KEY_ALL_ACCESS, key.put());
    return setNumber(key, L"EstimatedSize", static_cast<DWORD>(countsKibibytes ? bytes / kKibibyte : bytes));
}

bool deleteArpEntry(const std::wstring& keyName)
{
    return !keyName.empty() &&
           RegDeleteKeyW(HKEY_LOCAL_MACHINE, concat(kUninstallKey, keyName).c_str()) == ERROR_SUCCESS;
}
