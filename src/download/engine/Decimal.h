#pragma once

#include "core/text/StringUtils.h"

#include <cstdint>
#include <string_view>

/// 0 unless the text is nothing but digits.
inline std::uint64_t digitsToNumber(std::wstring_view text) noexcept
{
    return text.find_first_not_of(L"0123456789") == std::wstring_view::npos ? StringUtils::DecimalToNumber(text) : 0;
}
