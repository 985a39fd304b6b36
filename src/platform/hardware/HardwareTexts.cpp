#include "platform/hardware/HardwareProbes.h"

#include <charconv>
#include <ctime>
#include <iomanip>
#include <sstream>

std::wstring HardwareUtils::GetDateInRequiredFormat(const std::wstring& date, const wchar_t* inputLayout,
                                                    const wchar_t* outputLayout)
{
    // The fields that were read before a mismatch count.
    std::tm time{};
    std::wistringstream(date) >> std::get_time(&time, inputLayout);

    if (std::mktime(&time) != -1) {
        std::array<wchar_t, 160> text{};
        return {text.data(), std::wcsftime(text.data(), text.size(), outputLayout, &time)};
    }
    std::wstring day = date.substr(0, date.find(L' '));
    kHardwareLog.error(
        L"In GetDateInRequiredFormat. Fail to convert date in required format. Hence returning the same date - %s",
        day);
    return day;
}

std::wstring HardwareUtils::FormatDecimal(double number)
{
    constexpr int kSignificantDigits = 6;
    std::array<char, 32> text{};
    return {text.begin(),
            std::to_chars(text.begin(), text.end(), number, std::chars_format::general, kSignificantDigits).ptr};
}
