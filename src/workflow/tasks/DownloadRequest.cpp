#include "workflow/tasks/DownloadRequest.h"

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/product/FeatureFlags.h"

#include <algorithm>
#include <limits>

using namespace zerva::PackageDownloadManager;

namespace {

constexpr LogChannel kLog{L"Felko", L"DownloadManager"};

/// With its query, in which a slash separates nothing.
std::wstring fileNameOfUrl(const std::wstring& url)
{
    return url.substr(url.rfind(L'/', url.find(L'?')) + 1);
}

/// Windows drops the dots and blanks at the end of a name, so ".. " is as bad as "..".
std::wstring joinCatalogueName(const std::wstring& folder, const std::wstring& name)
{
    if (!FileUtils::IsPlainName(name) || trim(name, L". ").empty()) {
        kLog.fatal(L"The name '%s' leads out of the folder '%s'", name, folder);
        throw JV::CException(Status::DownloadFailed);
    }
    return FileUtils::JoinPath(folder, name);
}

std::wstring mirroredFolder(std::wstring folder, const std::wstring& packagePath)
{
    const std::wstring folders = packagePath.substr(0, packagePath.rfind(L'/') + 1);
    for (const std::wstring& name : splitString(toBackslashes(folders), L"\\")) {
        if (!name.empty() && name != L".")
            folder = joinCatalogueName(folder, name);
    }
    return folder;
}

std::wstring firstNonEmpty(const std::wstring& preferred, std::wstring_view otherwise)
{
    return preferred.empty() ? std::wstring(otherwise) : preferred;
}

std::wstring buildManifestXml(const PackageInfo& package, const DownloadPlan& plan)
{
    return StringUtils::FormatString(
        L"<manifest><version>1.0</version><asset_list><asset><asset_size>%llu</asset_size>"
        L"<validation_data>%s</validation_data><asset_rel_path>%s</asset_rel_path><sequence_no>1</sequence_no>"
        L"<asset_type>ZIP</asset_type></asset></asset_list></manifest>",
        package.downloadSize(), escapeXML(plan.validationUrl), escapeXML(package.getProperty(L"Path")));
}

/// An automatic update runs in the background, and so goes without the features that take the machine's full power.
bool usesFastFeature(const ApplicationManager& product, const FeatureId& feature, const wchar_t* name)
{
    if (!FelkoHelperUtils::isFeatureEnabledForProduct(product.getProperty(L"FeaturesData"), product.sapCode(), feature))
        return false;

    if (product.getProperty(L"IsViaAutoUpdate") == L"true") {
        kLog.info(L"Disabling Thornwhale %s for %s as it is running under autoUpdate", name, product.sapCode());
        return false;
    }
    kLog.info(L"Enabling Thornwhale %s for %s", name, product.sapCode());
    return true;
}

/// 0 for a text that holds none.
std::uint32_t positiveNumberOf(const std::optional<std::wstring>& text)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(StringUtils::DecimalToNumber(text.value_or(L"")), 0,
                                                               std::numeric_limits<std::int32_t>::max()));
}

void tuneFastDownload(const ApplicationManager& product, DLEPreferences& preferences)
{
    using FelkoHelperUtils::getFeatureFlagData;
    const std::wstring features = product.getProperty(L"FeaturesData");

    if (const auto count = positiveNumberOf(getFeatureFlagData(features, FeatureId::thornwhaleDownloadThreadCount()))) {
        kLog.info(L"Changing thread count to %d for %s", count, product.sapCode());
        preferences.threadCount = count;
    }

    XMLParser data;
    if (!data.initWithXMLString(getFeatureFlagData(features, FeatureId::thornwhaleDownload()).value_or(L"")))
        return;
    if (const auto size = positiveNumberOf(data.stringValueForXQuery(L"//metadata/readDataSize"))) {
        kLog.info(L"Thornwhale: Setting ReadDataSize to: %d", size);
        preferences.readSize = size;
    }
}

DLEPreferences preferencesOf(const ApplicationManager& product)
{
    DLEPreferences preferences;
    preferences.newAdaptiveAlgorithm = true;
    preferences.proxyUser = product.getProperty(L"ProxyUserName");
    preferences.proxyPassword = product.getProperty(L"ProxyPassword");
    preferences.extraHeaders = {
        {L"x-zerva-app-id", L"wolp-jvcore-desktop"},
        {L"x-api-key", firstNonEmpty(product.getProperty(L"x-api-key"), Settings::kApiKey)},
    };
    preferences.useThornwhaleDownload = usesFastFeature(product, FeatureId::thornwhaleDownload(), L"download");
    if (preferences.useThornwhaleDownload)
        tuneFastDownload(product, preferences);
    return preferences;
}

} // namespace

DownloadPlan planDownload(const PackageInfo& package, const std::wstring& root)
{
    const ApplicationManager& product = package.product();
    const std::wstring& path = package.getProperty(L"Path");
    DownloadPlan plan{
        .baseUrl = firstNonEmpty(product.getProperty(L"VolqaCDNURL"), package.parent().getProperty(L"Cdn.Secure")),
        .validationUrl =
            firstNonEmpty(package.getProperty(L"ValidationURLType2"), package.getProperty(L"ValidationURL")),
        .folder = root,
        .archiveName = path.substr(path.rfind(L'/') + 1),
    };

    if (const std::wstring server = product.getProperty(L"VolqaValidationURL"); !server.empty())
        plan.validationUrl = concat(server, L"/", fileNameOfUrl(plan.validationUrl));

    if (product.getProperty(L"replicateServerDirectoryStructure") == L"true") {
        plan.folder = mirroredFolder(root, path);
        const std::wstring name = fileNameOfUrl(plan.validationUrl);
        plan.validationCopy = joinCatalogueName(firstNonEmpty(product.getProperty(L"validationDirectory"), plan.folder),
                                                name.substr(0, name.find(L'?')));
    }
    return plan;
}

PDMInputStruct makeDownloadRequest(PackageInfo& package, const DownloadPlan& plan)
{
    const ApplicationManager& product = package.product();
    PDMInputStruct request;
    request.workflowType = PDMWorkflowType::Package;
    request.baseURL = plan.baseUrl;
    request.initiatorData = buildManifestXml(package, plan);
    request.operationLocation = plan.folder;
    request.validateAssetSignature = false;
    request.sendUserAgent = true;
    request.preferences = preferencesOf(product);

    if (package.downloadRetryState.singleStream) {
        kLog.info(L"Using single stream download option for current package");
        request.preferences.singleStream = true;
    } else if (product.workflowType() != WorkflowType::Download &&
               usesFastFeature(product, FeatureId::thornwhaleExtraction(), L"extraction")) {
        package.extractDir = getExtractDirectory(package);
        request.workflowType = PDMWorkflowType::OverlappedPackage;
        request.extractionFolder = package.extractDir;
        request.compressionMode = compressionModeOf(product.getProperty(L"CompressionType"));
        request.preferences.overlappedExtraction = true;
    }
    return request;
}
