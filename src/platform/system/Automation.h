#pragma once

#include "core/Handles.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <oleauto.h>

// Owning types for the texts and values of OLE Automation.

using UniqueBstr = UniqueResource<BSTR, SysFreeString>;

/// Throws std::bad_alloc.
inline UniqueBstr makeBstr(std::wstring_view text)
{
    UniqueBstr copy(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

/// Adds nothing to a VARIANT's layout, so that a row of them can be passed as one of VARIANTs.
struct Variant : VARIANT {
    Variant() noexcept : VARIANT() {}

    explicit Variant(std::wstring_view text) : VARIANT()
    {
        bstrVal = makeBstr(text).release();
        vt = VT_BSTR;
    }

    Variant(Variant&& other) noexcept : VARIANT(other) { other.vt = VT_EMPTY; }
    ~Variant() { VariantClear(this); }

    // Each is empty when the value is of another type.

    std::optional<std::wstring> asText() const
    {
        if (vt != VT_BSTR)
            return std::nullopt;
        return bstrVal ? std::wstring(bstrVal, SysStringLen(bstrVal)) : std::wstring();
    }

    std::optional<std::int32_t> asInt32() const noexcept
    {
        return vt == VT_I4 ? std::optional<std::int32_t>(lVal) : std::nullopt;
    }

    std::optional<std::uint32_t> asUInt32() const noexcept
    {
        return vt == VT_UI4 ? std::optional<std::uint32_t>(ulVal) : std::nullopt;
    }
};

static_assert(sizeof(Variant) == sizeof(VARIANT));
