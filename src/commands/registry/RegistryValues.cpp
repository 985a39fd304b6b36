#include "commands/registry/RegistryValues.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

namespace {

/// Of two names for one type, the first is the one that is reported.
constexpr struct {
    std::wstring_view name;
    DWORD type;
} kTypes[] = {
    {L"REG_NONE", REG_NONE},
    {L"REG_SZ", REG_SZ},
    {L"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {L"REG_BINARY", REG_BINARY},
    {L"REG_DWORD", REG_DWORD},
    {L"REG_DWORD_LITTLE_ENDIAN", REG_DWORD},
    {L"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
    {L"REG_LINK", REG_LINK},
    {L"REG_MULTI_SZ", REG_MULTI_SZ},
    {L"REG_QWORD_LITTLE_ENDIAN", REG_QWORD},
    {L"REG_QWORD", REG_QWORD},
};

constexpr std::wstring_view kHexDigits = L"0123456789abcdef";

/// A negative number wraps; one that is too large either way gives the greatest.
DWORD toDword(std::wstring_view text) noexcept
{
    constexpr std::int64_t kGreatest = std::numeric_limits<DWORD>::max();
    const std::int64_t number = StringUtils::DecimalToNumber(text);
    return static_cast<DWORD>(number < -kGreatest || number > kGreatest ? kGreatest : number);
}

std::vector<BYTE> bytesOf(const void* data, std::size_t size)
{
    const auto* const first = static_cast<const BYTE*>(data);
    return {first, first + size};
}

/// Anybody may have written the value, so neither its size nor a terminator can be relied on.
std::wstring decodeRegistryData(DWORD type, std::span<const BYTE> bytes)
{
    std::wstring text;
    if (type == REG_DWORD) {
        std::int32_t number = 0;
        std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof number));
        text = intToWString(number);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        text.resize(bytes.size() / sizeof(wchar_t));
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
        text.resize(std::min(text.find(L'\0'), text.size()));
    } else if (type == REG_BINARY) {
        for (const BYTE byte : bytes)
            text += {kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    }
    return text;
}

} // namespace

DWORD registryTypeFromName(std::wstring_view name) noexcept
{
    for (const auto& known : kTypes) {
        if (known.name == name)
            return known.type;
    }
    return REG_NONE;
}

std::wstring_view registryTypeName(DWORD type) noexcept
{
    for (const auto& known : kTypes) {
        if (known.type == type)
            return known.name;
    }
    return type > REG_QWORD ? L"REG_NONE" : L"";
}

const wchar_t* valueNameOrDefault(const std::wstring& name) noexcept
{
    return name == L"Default" ? nullptr : name.c_str();
}

std::vector<BYTE> hexTextToBytes(std::wstring_view text)
{
    std::vector<BYTE> bytes((text.size() + 1) / 2);
    const std::wstring digits = toLowerAscii(text);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t digit = kHexDigits.find(digits[i]);
        bytes[i / 2] = static_cast<BYTE>(bytes[i / 2] << 4 | (digit == kHexDigits.npos ? 0 : digit));
    }
    return bytes;
}

std::optional<std::vector<BYTE>> encodeRegistryData(DWORD type, const std::wstring& text)
{
    switch (type) {
    case REG_DWORD: {
        const DWORD number = toDword(text);
        return bytesOf(&number, sizeof number);
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
        return bytesOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    case REG_BINARY:
        return hexTextToBytes(text);
    default:
        return std::nullopt;
    }
}

std::optional<RegistryData> queryRegistryValue(HKEY key, const std::wstring& name)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueNameOrDefault(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;

    std::vector<BYTE> bytes(size);
    if (size == 0 ||
        RegQueryValueExW(key, valueNameOrDefault(name), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        return RegistryData{};
    return RegistryData{std::wstring(registryTypeName(type)), decodeRegistryData(type, {bytes.data(), size})};
}
