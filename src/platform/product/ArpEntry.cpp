#include "platform/product/ArpEntry.h"

#include "core/Enums.h"
#include "core/Handles.h"
#include "core/sync/Clock.h"
#include "core/text/CommandLine.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Registry.h"
#include "platform/system/Wow64.h"
#include "platform/tokens/PathTokens.h"

#include <algorithm>
#include <ctime>
#include <span>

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

std::wstring uninstallerPath()
{
    return resolvePathTokens(kUninstaller, FolderView::Native).value_or(L"");
}

std::wstring uninstallCommand(const ArpEntry& entry)
{
    return concat(L'"', uninstallerPath(), L"\" --uninstall=1 --sapCode=", quotedIfNeeded(entry.sapCode),
                  L" --productVersion=", quotedIfNeeded(entry.requestedVersion), L" --productPlatform=",
                  quotedIfNeeded(entry.platform), entry.isNonVyProduct ? L" --isNonVyProduct=true" : L"",
                  L" --productName=", quoteArgument(entry.productName),
                  StringUtils::FormatString(L" --mode=%d", entry.clientMode));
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

std::vector<std::wstring> subKeyNames(const UniqueKey& key)
{
    std::vector<std::wstring> names;
    constexpr DWORD kLongestName = 256;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kLongestName];
        DWORD length = kLongestName;
        const LSTATUS status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, length);
        // Any other answer, such as a key deleted meanwhile, would come again for every index.
        else if (status != ERROR_MORE_DATA)
            return names;
    }
}

/// Empty unless `argument` is `name` followed by a value.
std::optional<std::wstring> argumentValue(std::wstring_view argument, std::wstring_view name)
{
    if (!argument.starts_with(name))
        return std::nullopt;
    return std::wstring(argument.substr(name.size()));
}

/// The build that the entry's uninstall command names, when it is the command that this library writes for it.
std::optional<ArpListedBuild> ownBuildOf(const std::wstring& keyName, std::wstring_view sapCode)
{
    const auto command = readRegistryText(HKEY_LOCAL_MACHINE, concat(kUninstallKey, keyName), L"UninstallString");
    if (!command)
        return std::nullopt;

    int count = 0;
    const UniqueLocal<wchar_t**> arguments(CommandLineToArgvW(command->c_str(), &count));
    constexpr int kNamingArguments = 5;
    if (!arguments || count < kNamingArguments)
        return std::nullopt;

    const std::span<wchar_t*> argument(arguments.get(), static_cast<std::size_t>(count));
    const auto version = argumentValue(argument[3], L"--productVersion=");
    const auto platform = argumentValue(argument[4], L"--productPlatform=");
    const bool isOwn = equalsNoCase(argument[0], uninstallerPath()) &&
                       argument[1] == std::wstring_view(L"--uninstall=1") &&
                       argumentValue(argument[2], L"--sapCode=") == sapCode && version && platform &&
                       equalsNoCase(arpKeyName(sapCode, *version, *platform), keyName);
    if (!isOwn)
        return std::nullopt;
    return ArpListedBuild{keyName, *version, *platform};
}

} // namespace

std::wstring arpKeyName(std::wstring_view sapCode, std::wstring_view version, std::wstring_view platform)
{
    std::wstring name = concat(sapCode, L"_", replaceAll(version, L".", L"_"));
    if (!contains(platform, L"64"))
        name += L"_32";
    else if (platform == L"winarm64")
        name += L"_arm64";
    return name;
}

std::vector<ArpListedBuild> findOwnArpEntries(std::wstring_view sapCode)
{
    UniqueKey list;
    if (sapCode.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey).c_str(), 0,
                                         KEY_ENUMERATE_SUB_KEYS, list.put()) != ERROR_SUCCESS)
        return {};

    std::vector<ArpListedBuild> builds;
    const std::wstring prefix = concat(sapCode, L"_");
    for (const std::wstring& name : subKeyNames(list)) {
        if (!startsWithNoCase(name, prefix))
            continue;
        if (auto build = ownBuildOf(name, sapCode))
            builds.push_back(std::move(*build));
    }
    return builds;
}

std::optional<SavedArpEntry> saveArpEntry(const std::wstring& keyName)
{
    UniqueKey key;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, concat(kUninstallKey, keyName).c_str(), 0, KEY_READ, key.put()) !=
            ERROR_SUCCESS ||
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;

    SavedArpEntry saved{keyName, {}};
    for (DWORD index = 0;; ++index) {
        SavedArpEntry::Value value{std::wstring(longestName + 1, L'\0'), REG_NONE,
                                   std::vector<std::uint8_t>(longestData + 1)};
        DWORD nameLength = longestName + 1;
        DWORD size = longestData + 1;
        DWORD type = REG_NONE;
        const LSTATUS status =
            RegEnumValueW(key.get(), index, value.name.data(), &nameLength, nullptr, &type, value.data.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            return saved;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        value.name.resize(nameLength);
        value.type = type;
        value.data.resize(size);
        saved.values.push_back(std::move(value));
    }
}

bool restoreArpEntry(const SavedArpEntry& saved)
{
    const UniqueKey key = createKey(HKEY_LOCAL_MACHINE, concat(kUninstallKey, saved.keyName));
    return std::ranges::all_of(saved.values, [&](const SavedArpEntry::Value& value) {
        return setValue(key, value.name.c_str(), value.type, value.data.data(), value.data.size());
    });
}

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
