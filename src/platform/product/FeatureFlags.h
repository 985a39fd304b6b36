#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Names an entry of a request's "FeaturesData".
class FeatureId {
public:
    /// The name follows the deployment's prefix.
    explicit FeatureId(std::wstring_view name);

    static FeatureId rollback();
    static FeatureId installedModuleOnlyUpdate(std::wstring_view productCode);
    static FeatureId thornwhaleDownload();
    static FeatureId thornwhaleDownloadThreadCount();
    static FeatureId thornwhaleExtraction();

    const std::wstring& text() const noexcept { return text_; }

private:
    std::wstring text_;
};

/// Feature data that cannot be read enables nothing.
namespace FelkoHelperUtils {

bool isFeatureFlagEnabled(std::wstring_view featuresXml, const FeatureId& feature);

/// Empty when the feature is not enabled. An enabled one without data gives an empty text.
std::optional<std::wstring> getFeatureFlagData(std::wstring_view featuresXml, const FeatureId& feature);

/// True when the feature is enabled and its data names the product, or all products.
bool isFeatureEnabledForProduct(std::wstring_view featuresXml, std::wstring_view productCode, const FeatureId& feature);

} // namespace FelkoHelperUtils
