#pragma once

#include "core/Win32.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A value's type and data, as a manifest writes them.
struct RegistryData {
    std::wstring typeName;
    std::wstring text;
};

/// REG_NONE for an unknown name.
DWORD registryTypeFromName(std::wstring_view name) noexcept;
std::wstring_view registryTypeName(DWORD type) noexcept;

/// Null for "Default", which is how a manifest names a key's unnamed value.
const wchar_t* valueNameOrDefault(const std::wstring& name) noexcept;

/// Two digits to a byte; an odd last digit is a byte by itself. What is no digit counts as 0.
std::vector<BYTE> hexTextToBytes(std::wstring_view text);

/// Empty unless the type is a text, a DWORD or binary.
std::optional<std::vector<BYTE>> encodeRegistryData(DWORD type, const std::wstring& text);

/// Empty when there is no such value. One without a byte has no type name either, and a type that cannot be encoded
/// has no text.
std::optional<RegistryData> queryRegistryValue(HKEY key, const std::wstring& name);
