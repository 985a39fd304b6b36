#include "api/ExportFrame.h"

#include "core/Secrets.h"
#include "core/text/StringUtils.h"
#include "core/xml/XMLParser.h"

#include <cwchar>
#include <new>

std::wstring redactRequestForLog(std::wstring_view driverXml) noexcept
try {
    XMLParser request;
    if (!request.initWithXMLString(driverXml))
        return {};
    // Every RequestInfo, though only the first is read: a credential in another must not reach the log either.
    for (const XMLNode& section : request.getRootNode().childElements()) {
        if (section.name() != L"RequestInfo")
            continue;
        for (const XMLNode& setting : section.childElements()) {
            if (isSecretSetting(setting.name()) && !request.deleteNode(setting))
                return {};
        }
    }
    return request.getXMLString().value_or(L"");
} catch (const std::bad_alloc&) {
    return {};
}

wchar_t* copyForClient(const std::wstring& text)
{
    wchar_t* const copy = _wcsdup(text.c_str());
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

void copyToClientBuffer(const std::wstring& text, wchar_t* buffer, std::uint32_t& size)
{
    // Signed, so that a client's negative number is not taken for a huge buffer.
    const auto available = static_cast<std::int32_t>(size);
    const std::int64_t required = std::ssize(text) + 1;
    size = static_cast<std::uint32_t>(required);
    if (required > available) {
        LogChannel{L"Felko", L"FelkoSession"}.error(
            L"Not enough memory allocated to return the product list: %d. Required size is: %d", available, required);
        throw JV::CException(Status::BufferTooSmall);
    }
    StringUtils::StrCpy({buffer, size}, text);
}
