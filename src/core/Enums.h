#pragma once

#include <type_traits>

template <typename Enum>
constexpr std::underlying_type_t<Enum> toUnderlying(Enum value) noexcept
{
    return static_cast<std::underlying_type_t<Enum>>(value);
}

/// Gives a scoped enumeration of bits its operators. Write it beside the enumeration, in the same namespace.
#define FELKO_FLAG_OPERATORS(Enum)                                                                                     \
    constexpr Enum operator|(Enum a, Enum b) noexcept                                                                  \
    {                                                                                                                  \
        return Enum(toUnderlying(a) | toUnderlying(b));                                                                \
    }                                                                                                                  \
    constexpr Enum operator&(Enum a, Enum b) noexcept                                                                  \
    {                                                                                                                  \
        return Enum(toUnderlying(a) & toUnderlying(b));                                                                \
    }                                                                                                                  \
    constexpr Enum operator~(Enum a) noexcept                                                                          \
    {                                                                                                                  \
        return Enum(~toUnderlying(a));                                                                                 \
    }                                                                                                                  \
    constexpr Enum& operator|=(Enum& a, Enum b) noexcept                                                               \
    {                                                                                                                  \
        return a = a | b;                                                                                              \
    }                                                                                                                  \
    constexpr Enum& operator&=(Enum& a, Enum b) noexcept                                                               \
    {                                                                                                                  \
        return a = a & b;                                                                                              \
    }

/// True when any bit of `flag` is set.
template <typename Enum>
constexpr bool hasFlag(Enum flags, Enum flag) noexcept
{
    return (toUnderlying(flags) & toUnderlying(flag)) != 0;
}

template <typename Enum>
constexpr Enum flagIf(bool condition, Enum flag) noexcept
{
    return condition ? flag : Enum{};
}
