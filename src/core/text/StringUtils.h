#pragma once

#include "core/log/AbstractLogger.h"
#include "core/log/LogFormat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace StringUtils {

/// Both stop at a terminator within the text, and turn an invalid sequence into a replacement character.
std::optional<std::string> NativeToUTF8(std::wstring_view text, yova::AbstractLogger* logger = nullptr);
std::optional<std::wstring> UTF8ToNative(std::string_view text);

inline std::wstring ToString(std::uint64_t number)
{
    return std::to_wstring(number);
}

/// Reads leading blanks, a sign and digits, and stops at anything else. Saturates; no digit gives 0.
std::int64_t DecimalToNumber(std::wstring_view text) noexcept;

/// As DecimalToNumber, but hexadecimal after "0x".
std::int64_t StringToNumber(std::wstring_view text) noexcept;

/// As StringToNumber, for a size: a negative one reads as 0, never as a huge one.
std::uint64_t StringToSize(std::wstring_view text) noexcept;

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Throws std::runtime_error when the system cannot make one.
std::wstring CreateGUIDString();

/// Copies as much as fits, and always terminates the destination.
void StrCpy(std::span<wchar_t> destination, std::wstring_view source) noexcept;

/// As splitString.
std::vector<std::string> SplitUTF8(std::string_view text, std::string_view delimiter);

/// "Error 5 Access is denied."
std::wstring GetErrorString(std::uint32_t systemError);
std::wstring GetLastErrorString();

namespace detail {
std::wstring formatUnchecked(const wchar_t* format, ...);
}

/// printf into a text of any length, with the formats and arguments of a log line.
template <typename... Args>
std::wstring FormatString(LogFormat<Args...> format, const Args&... args)
{
    return detail::formatUnchecked(format.text(), LogArguments::raw(LogArguments::terminated(args))...);
}

/// The same for an argument list that came through a C interface.
std::wstring FormatStringV(const wchar_t* format, va_list arguments);

} // namespace StringUtils
