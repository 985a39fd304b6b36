#include "commands/registry/RegistryKey.h"

#include "core/Enums.h"
#include "core/text/Strings.h"

#include <algorithm>

namespace {

/// Indexed by RegistryRoot.
constexpr std::wstring_view kRootNames[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                            L"HKEY_USERS", L"HKEY_CURRENT_CONFIG"};

REGSAM viewOf(const RegistryKey& key) noexcept
{
    return key.is64 ? KEY_WOW64_64KEY : 0;
}

} // namespace

HKEY getRegistryRootKey(RegistryRoot root) noexcept
{
    const HKEY keys[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG};
    return keys[toUnderlying(root)];
}

std::optional<RegistryRoot> registryRootCodeFromName(std::wstring_view name) noexcept
{
    const auto found = std::ranges::find(kRootNames, name);
    if (found == std::end(kRootNames))
        return std::nullopt;
    return static_cast<RegistryRoot>(found - std::begin(kRootNames));
}

std::wstring_view registryRootNameFromCode(RegistryRoot root) noexcept
{
    return kRootNames[toUnderlying(root)];
}

RegistryPathParts splitRegistryPath(std::wstring_view path)
{
    const std::size_t rootEnd = path.find(L'\\');
    const std::size_t subKeyStart = std::min(path.find_first_not_of(L'\\', rootEnd), path.size());
    return {std::wstring(path.substr(0, rootEnd)), std::wstring(path.substr(subKeyStart))};
}

std::wstring RegistryKey::path() const
{
    return concat(registryRootNameFromCode(root), L"\\", subKey);
}

std::wstring RegistryKey::rootCode() const
{
    return std::to_wstring(toUnderlying(root));
}

RegistryKey RegistryKey::parent() const
{
    const std::wstring_view name = trim(subKey, L"\\");
    const std::size_t cut = name.rfind(L'\\');
    return {root, std::wstring(name.substr(0, cut == name.npos ? 0 : cut)), is64};
}

RegistryKey RegistryKey::child(std::wstring_view name) const
{
    return {root, concat(trim(subKey, L"\\"), L"\\", name), is64};
}

LSTATUS RegistryKey::open(REGSAM access, UniqueKey& handle) const
{
    return RegOpenKeyExW(getRegistryRootKey(root), subKey.c_str(), 0, access | viewOf(*this), handle.put());
}

LSTATUS RegistryKey::create(UniqueKey& handle) const
{
    return RegCreateKeyExW(getRegistryRootKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS | viewOf(*this), nullptr, handle.put(), nullptr);
}

LSTATUS RegistryKey::remove() const
{
    return RegDeleteKeyExW(getRegistryRootKey(root), subKey.c_str(), viewOf(*this), 0);
}

std::optional<RegistryKey> parseRegistryKey(const std::wstring& path, bool is64, const LogChannel& log,
                                            LogFormat<> invalidRoot)
{
    const RegistryPathParts parts = splitRegistryPath(path);
    if (parts.subKey.empty())
        log.warn(L"Both key and root for the registry are mandatory. Please give");
    else if (const auto root = registryRootCodeFromName(parts.rootName))
        return RegistryKey{*root, parts.subKey, is64};
    else
        log.warn(invalidRoot);
    return std::nullopt;
}
