#include "platform/product/FeatureFlags.h"

#include "core/Settings.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

XMLNode findEnabledEntry(std::wstring_view featuresXml, const FeatureId& feature)
{
    XMLParser parser;
    if (!parser.initWithXMLString(featuresXml))
        return {};

    // The id may end in a product code, so it must not become a part of the query.
    for (const XMLNode& entry : parser.getNodeListForXQuery(L"/feature-response/feature-entry")) {
        if (entry.attribute(L"id") != feature.text())
            continue;
        const std::wstring state = entry.attribute(L"state").value_or(L"");
        kLog.debug(L"State of feature flag %s is %s", feature.text(), state);
        return state == L"ENABLED" || state == L"true" ? entry : XMLNode();
    }
    return {};
}

std::wstring productListOf(const std::optional<std::wstring>& featureData)
{
    XMLParser parser;
    if (!featureData || !parser.initWithXMLString(*featureData))
        return {};
    return parser.stringValueForXQuery(L"//platforms/win").value_or(L"");
}

} // namespace

FeatureId::FeatureId(std::wstring_view name) : text_(concat(Settings::kFeatureIdPrefix, name)) {}

FeatureId FeatureId::rollback()
{
    return FeatureId(L"yova.krq.v1.useQuellgroveRollbackV2");
}

FeatureId FeatureId::installedModuleOnlyUpdate(std::wstring_view productCode)
{
    return FeatureId(concat(L"yova.krq.v1.useInstalledModuleOnlyUpdate.", productCode));
}

FeatureId FeatureId::thornwhaleDownload()
{
    return FeatureId(L"yova.krq.v1.useThornwhaleDownload");
}

FeatureId FeatureId::thornwhaleDownloadThreadCount()
{
    return FeatureId(L"yova.krq.v1.thornwhaleDownloadThreadCount");
}

FeatureId FeatureId::thornwhaleExtraction()
{
    return FeatureId(L"yova.krq.v1.useThornwhaleExtractionV2");
}

namespace FelkoHelperUtils {

bool isFeatureFlagEnabled(std::wstring_view featuresXml, const FeatureId& feature)
{
    return static_cast<bool>(findEnabledEntry(featuresXml, feature));
}

std::optional<std::wstring> getFeatureFlagData(std::wstring_view featuresXml, const FeatureId& feature)
{
    const XMLNode entry = findEnabledEntry(featuresXml, feature);
    if (!entry)
        return std::nullopt;
    std::wstring data = entry.child(L"data").text();
    kLog.debug(L"Feature flag data for %s is %s", feature.text(), data);
    return data;
}

bool isFeatureEnabledForProduct(std::wstring_view featuresXml, std::wstring_view productCode, const FeatureId& feature)
{
    const std::wstring products = productListOf(getFeatureFlagData(featuresXml, feature));
    if (products == L"ALL") {
        kLog.debug(L"Feature %s is enabled for ALL", feature.text());
        return true;
    }
    if (std::ranges::count(splitString(products, L","), productCode) > 0) {
        kLog.debug(L"Feature %s is enabled for SAPCode: %s", feature.text(), productCode);
        return true;
    }
    kLog.debug(L"Feature %s is disabled", feature.text());
    return false;
}

} // namespace FelkoHelperUtils
