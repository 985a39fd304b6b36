/*
 * Collects the parts of a request and renders them as one XML text. Fields and settings stay plain
 * text in sorted maps, where a later text replaces an earlier one, and are escaped when xml()
 * writes them out. Dependencies, modules and features become XML as they are added, so those lists
 * can only grow.
 */
#include "support/product/Driver.h"

#include "core/Settings.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"

namespace test {
namespace {

/// Nothing at all for empty content.
std::wstring element(std::wstring_view name, std::wstring_view content)
{
    return content.empty() ? L"" : concat(L"<", name, L">", content, L"</", name, L">");
}

std::wstring elements(const std::map<std::wstring, std::wstring>& texts)
{
    std::wstring xml;
    for (const auto& [name, text] : texts)
        xml += element(name, escapeXML(text));
    return xml;
}

} // namespace

Driver::Driver(const Product& product)
{
    for (const wchar_t* name : {L"SAPCode", L"TirskVersion", L"Platform"})
        field(name, product.get(name));
    setting(L"InstallLanguage", L"en_US");
}

Driver& Driver::field(const std::wstring& name, const std::wstring& text)
{
    fields_[name] = text;
    return *this;
}

Driver& Driver::setting(const std::wstring& name, const std::wstring& text)
{
    settings_[name] = text;
    return *this;
}

Driver& Driver::dependency(const Driver& product)
{
    // Takes the other driver's fields as they are now: what is set on it later does not arrive
    // here, and its settings and own dependencies are left out.
    dependencies_ += element(L"Dependency", elements(product.fields_));
    return *this;
}

Driver& Driver::module(const std::wstring& id)
{
    modules_ += concat(L"<Module>", element(L"Id", escapeXML(id)), L"</Module>");
    return *this;
}

Driver& Driver::feature(const std::wstring& name, const std::wstring& data)
{
    // The whole list goes into the setting anew each time. As xml() escapes settings, the data is
    // escaped twice and has to be read back in two steps.
    features_ += concat(L"<feature-entry id=\"", Settings::kFeatureIdPrefix, L"yova.krq.v1.", escapeXML(name),
                        L"\" state=\"ENABLED\">", element(L"data", escapeXML(data)), L"</feature-entry>");
    return setting(L"FeaturesData", element(L"feature-response", features_));
}

std::wstring Driver::xml() const
{
    const std::wstring product =
        elements(fields_) + element(L"Dependencies", dependencies_) + element(L"Modules", modules_);
    return element(L"DriverInfo", element(L"ProductInfo", product) + element(L"RequestInfo", elements(settings_)));
}

} // namespace test
