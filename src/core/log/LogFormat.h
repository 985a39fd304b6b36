#pragma once

#include "core/text/AddressMasking.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

/// How typed values become the arguments of a printf-style wide format.
namespace LogArguments {

enum class Kind { WideText, NarrowText, Integer, Real, Pointer, None };

template <typename T>
consteval Kind kindOf()
{
    if constexpr (std::is_convertible_v<const T&, std::wstring_view>)
        return Kind::WideText;
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return Kind::NarrowText;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return Kind::Integer;
    else if constexpr (std::is_floating_point_v<T>)
        return Kind::Real;
    else if constexpr (std::is_pointer_v<T>)
        return Kind::Pointer;
    else
        static_assert(sizeof(T) == 0, "log a text, a number, an enumerator or a pointer");
}

/// Takes the next conversion off the format. A malformed one is thrown, which stops the compiler.
constexpr Kind takeConversion(std::wstring_view& format)
{
    for (std::size_t percent; (percent = format.find(L'%')) != format.npos;) {
        const std::size_t letter = format.find_first_not_of(L"-+#.0123456789lhIz", percent + 1);
        if (letter == format.npos)
            throw "the format ends within a conversion";
        const wchar_t conversion = format[letter];
        const bool isShort = format[letter - 1] == L'h';
        format.remove_prefix(letter + 1);

        if (conversion == L'%')
            continue;
        if (conversion == L's' || conversion == L'S')
            return isShort || conversion == L'S' ? Kind::NarrowText : Kind::WideText;
        if (std::wstring_view(L"cdiuxX").find(conversion) != format.npos)
            return Kind::Integer;
        if (conversion == L'f' || conversion == L'g')
            return Kind::Real;
        if (conversion == L'p')
            return Kind::Pointer;
        throw "the format has an unknown conversion";
    }
    return Kind::None;
}

/// A view need not end in a terminator, so it is copied into a text that lives as long as the call.
template <typename T>
decltype(auto) terminated(const T& value)
{
    if constexpr (std::is_same_v<T, std::wstring_view> || std::is_same_v<T, std::string_view>)
        return std::basic_string(value);
    else
        return value;
}

/// A text for a log line: the user part of an address in it may hold a password.
class LoggedText {
public:
    explicit LoggedText(std::wstring_view text) : text_(text.data())
    {
        if (std::optional<std::wstring> masked = maskAddressUsers(text)) {
            masked_ = std::move(*masked);
            text_ = masked_.c_str();
        }
    }
    LoggedText(const LoggedText&) = delete;
    LoggedText& operator=(const LoggedText&) = delete;

    const wchar_t* c_str() const noexcept { return text_; }
    operator std::wstring_view() const noexcept { return text_; }

private:
    const wchar_t* text_;
    std::wstring masked_;
};

/// After terminated(), for what goes to a log only.
template <typename T>
decltype(auto) logged(const T& value)
{
    if constexpr (kindOf<T>() == Kind::WideText && std::is_pointer_v<T>)
        return LoggedText(value ? std::wstring_view(value) : std::wstring_view(L""));
    else if constexpr (kindOf<T>() == Kind::WideText)
        return LoggedText(value);
    else
        return value;
}

/// Every variadic argument takes eight bytes on x86-64, so a widened integer suits "%d" and "%lld" alike.
template <typename T>
auto raw(const T& value) noexcept
{
    if constexpr (kindOf<T>() == Kind::Integer)
        return static_cast<long long>(value);
    else if constexpr (std::is_class_v<T>)
        return value.c_str();
    else if constexpr (std::is_pointer_v<T> && kindOf<T>() == Kind::WideText)
        return value ? value : L"";
    else if constexpr (std::is_pointer_v<T> && kindOf<T>() == Kind::NarrowText)
        return value ? value : "";
    else
        return value;
}

} // namespace LogArguments

/// A constant format that the compiler has checked against its arguments. Outside text can therefore never be a format,
/// and no client's printf is handed a number where it expects a text.
template <typename... Args>
class CheckedFormat {
public:
    consteval CheckedFormat(const wchar_t* text) : text_(text)
    {
        using LogArguments::Kind;
        std::wstring_view rest = text;
        for (const Kind kind : {LogArguments::kindOf<Args>()..., Kind::None}) {
            if (LogArguments::takeConversion(rest) != kind)
                throw "the format does not match its arguments";
        }
    }

    constexpr const wchar_t* text() const noexcept { return text_; }

private:
    const wchar_t* text_;
};

template <typename... Args>
using LogFormat = CheckedFormat<std::type_identity_t<Args>...>;
