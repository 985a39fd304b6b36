#pragma once

#include "core/xml/XMLNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a manifest's values are read. Whatever is missing reads as empty, false or 0.

std::wstring attributeText(const XMLNode& element, const wchar_t* name);
std::wstring childText(const XMLNode& element, const wchar_t* name);

/// For a key that may be written either way. A child wins even when it is empty, so that it can clear the attribute.
std::wstring childOrAttributeText(const XMLNode& element, const wchar_t* name);

/// Only the exact text "true" sets a flag.
inline bool isTrue(std::wstring_view text) noexcept
{
    return text == L"true";
}

inline bool attributeFlag(const XMLNode& element, const wchar_t* name)
{
    return isTrue(attributeText(element, name));
}

/// Decimal. A number beyond the signed range wraps, so an exit code may be written with or without a sign.
std::int32_t toNumber(std::wstring_view text) noexcept;

XMLNodeList childrenNamed(const XMLNode& element, std::wstring_view name);

/// The text of the list's Language child for that locale.
std::wstring localizedText(const XMLNode& list, std::wstring_view language);
