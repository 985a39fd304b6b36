#include "platform/system/Registry.h"

#include "core/Handles.h"

std::optional<std::wstring> readRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                             REGSAM view)
{
    UniqueKey key;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return std::nullopt;

    constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::wstring text;
    DWORD size = MAX_PATH * sizeof(wchar_t);
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA) {
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = RegGetValueW(key.get(), nullptr, name.c_str(), kFlags, nullptr, text.data(), &size);
    }
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return text.c_str();
}
