#include "commands/manifest/ManifestElement.h"

#include "core/text/StringUtils.h"

std::wstring attributeText(const XMLNode& element, const wchar_t* name)
{
    return element.attribute(name).value_or(L"");
}

std::wstring childText(const XMLNode& element, const wchar_t* name)
{
    return element.child(name).text();
}

std::wstring childOrAttributeText(const XMLNode& element, const wchar_t* name)
{
    const XMLNode child = element.child(name);
    return child ? child.text() : attributeText(element, name);
}

std::int32_t toNumber(std::wstring_view text) noexcept
{
    return static_cast<std::int32_t>(StringUtils::DecimalToNumber(text));
}

XMLNodeList childrenNamed(const XMLNode& element, std::wstring_view name)
{
    XMLNodeList children = element.childElements();
    std::erase_if(children, [&](const XMLNode& child) { return child.name() != name; });
    return children;
}

std::wstring localizedText(const XMLNode& list, std::wstring_view language)
{
    for (const XMLNode& entry : childrenNamed(list, L"Language")) {
        if (attributeText(entry, L"locale") == language)
            return entry.text();
    }
    return {};
}
