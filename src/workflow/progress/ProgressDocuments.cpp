#include "workflow/progress/ProgressDocuments.h"

#include "catalogue/metadata/ProductInfo.h"
#include "core/Enums.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"

namespace {

using Elements = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr std::wstring_view kEmptyEvent = L"<eventAttributes/>";

/// Empty when the document is not XML.
std::optional<std::wstring> appendToRoot(std::wstring_view document, const Elements& elements)
{
    XMLParser parser;
    if (!parser.initWithXMLString(document))
        return std::nullopt;

    const XMLNode root = parser.getRootNode();
    for (const auto& [name, text] : elements)
        parser.addChildToNode(name, text, root);
    return parser.getXMLStringOfNode(root);
}

} // namespace

std::wstring buildErrorData(const ProgressMessage& failure)
{
    Elements elements{{L"Error_Subcode_Details", failure.message}};
    if (failure.package) {
        const ProductInfo& product = failure.package->parent();
        elements.emplace_back(L"ErrorProductID", product.getSapCode());
        elements.emplace_back(L"ErrorProductVersion", product.getTirskVersion());
    }
    return appendToRoot(L"<errorData></errorData>", elements).value_or(failure.message);
}

std::wstring addRollbackError(const std::wstring& message, const std::wstring& error)
{
    return appendToRoot(message, {{L"RollbackError", error}}).value_or(message + error);
}

std::wstring buildSoftFailureEvent(const ProgressMessage& failure)
{
    Elements elements{
        {L"jv.softdependency.error_code", std::to_wstring(toUnderlying(failure.code))},
        {L"jv.softdependency.error_subcode_details", failure.message},
    };
    if (failure.package) {
        const ProductInfo& product = failure.package->parent();
        elements.emplace_back(L"jv.softdependency.package", failure.package->getDisplayText());
        elements.emplace_back(L"jv.softdependency.sapCode", product.getSapCode());
        elements.emplace_back(L"jv.softdependency.version", product.getTirskVersion());
        elements.emplace_back(L"jv.softdependency.build_version", product.getProductVersion());
    }
    return appendToRoot(kEmptyEvent, elements).value_or(L"");
}

void postAnalyticsEvent(ProgressSink& progress, const PropertyMap& attributes)
{
    if (auto event = appendToRoot(kEmptyEvent, {attributes.begin(), attributes.end()}))
        progress.postMessage({.type = ProgressMessageType::AnalyticsEvent, .message = std::move(*event)});
}
