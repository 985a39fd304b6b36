#include "workflow/ServiceAddresses.h"

#include "core/ServiceUrlDefaults.h"
#include "core/Settings.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/crypto/Signatures.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

#include <cwchar>

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

constexpr struct {
    std::wstring_view property;
    std::wstring_view configurationName;
    std::wstring ServiceUrlDefaults::*builtIn;
} kServices[] = {
    {L"PackageServiceURL", L"PackageServiceUrl", &ServiceUrlDefaults::PackageServiceURL},
    {L"PackageServiceURLV3", L"PackageServiceUrlV3", &ServiceUrlDefaults::PackageServiceURLV3},
    {L"PackageServiceValidationURL", L"ValidationServiceUrl", &ServiceUrlDefaults::PackageServiceValidationURL},
    {L"dqxProductURL", L"productsDataUrl", &ServiceUrlDefaults::dqxProductURL},
    {L"UpdateDescriptionServiceUrl", L"UpdateDescriptionServiceUrl", &ServiceUrlDefaults::UpdateDescriptionServiceUrl},
};

constexpr struct {
    std::wstring_view property;
    std::wstring_view applicationId;
} kUpdateServerServices[] = {
    {L"VolqaValidationURL", L"DqxValidation"},
    {L"VolqaPackageServiceURL", L"DqxPackages"},
    {L"volqaDqxProductURL", L"DqxProducts"},
    {L"VolqaCDNURL", L"CDNProducts"},
};

/// Empty when the folder is not known, so that no file is taken from the current directory.
std::wstring fileIn(FolderId folder, std::wstring_view name)
{
    const auto path = OSUtils::GetFolderPathById(folder);
    return path ? FileUtils::JoinPath(*path, name) : L"";
}

std::wstring addressOf(const XMLNode& application)
{
    const std::wstring port = application.child(L"Port").text();
    const std::wstring path = application.child(L"URL").text();
    return concat(application.child(L"Domain").text(), port.empty() ? L"" : L":", port, path.empty() ? L"" : L"/",
                  path);
}

bool isSigned(const std::wstring& configuration, const std::wstring& signatureFile)
{
    XMLParser signature;
    if (!signature.initWithXMLPath(signatureFile)) {
        kLog.warn(L"Could not initialize W5Config sig file as XML data");
        return false;
    }

    constexpr int kBaseByPrefix = 0;
    const std::wstring size = signature.stringValueForXQuery(L"/Signature/FileSize").value_or(L"");
    const SignatureResult result = verifySignature({
        .kind = SignatureKind::FileMd5,
        .filePath = configuration,
        .data = {},
        .size = std::wcstoull(size.c_str(), nullptr, kBaseByPrefix),
        .key = loadPublicKey(Settings::kConfigurationPublicKey).parts,
        .signature = toUTF8String(signature.stringValueForXQuery(L"/Signature/CheckSum").value_or(L"")),
    });
    if (result != SignatureResult::Valid)
        kLog.warn(L"Signature validation failed for W5Config file! XRB Return status : %lu", result);
    return result == SignatureResult::Valid;
}

} // namespace

void ServiceAddresses::readServiceConfig(ClientMode clientMode, const JVProperty& requestSettings)
{
    restoreDefaults();
    if (clientMode == ClientMode::Standalone)
        return;

    if (requestSettings.getProperty(L"DqxSource") != L"Zerva_Server")
        readUpdaterOverrides();
    readDesktopConfiguration();
}

void ServiceAddresses::restoreDefaults()
{
    for (const auto& service : kServices)
        addresses_.setProperty(service.property, serviceUrlDefaults().*service.builtIn);
}

void ServiceAddresses::readUpdaterOverrides()
{
    const std::wstring path = fileIn(FolderId::MakerCommonX86, L"UpdaterResources\\ZervaUpdater.overrides");
    if (!FileUtils::PathExists(path)) {
        kLog.debug(L"Updater Redirection file not found at path %s", path);
        return;
    }

    XMLParser overrides;
    if (!overrides.initWithXMLPath(path)) {
        kLog.debug(L"Failed to parser xml %s", path);
        return;
    }
    for (const XMLNode& application : overrides.getNodeListForXQuery(L"/Overrides/Application")) {
        for (const auto& service : kUpdateServerServices) {
            if (application.attribute(L"appID") == service.applicationId)
                addresses_.setProperty(service.property, addressOf(application));
        }
    }
}

void ServiceAddresses::readDesktopConfiguration()
{
    const std::wstring path = fileIn(FolderId::DesktopApp, L"W5Config.xml");
    const std::wstring signatureFile = fileIn(FolderId::DesktopApp, L"W5Config.sig");
    if (!FileUtils::PathExists(path) || !FileUtils::PathExists(signatureFile)) {
        kLog.debug(L"Redirection file not found at location %s", path);
        return;
    }
    if (!isSigned(path, signatureFile))
        return;

    XMLParser configuration;
    if (!configuration.initWithXMLPath(path)) {
        kLog.warn(L"Could not initialize W5Config xml");
        return;
    }

    const XMLNodeList properties =
        configuration.getNodeListForXQuery(L"/W5Config/config/namespace[@name='wolp.panel.apps']/property");
    if (properties.empty())
        kLog.warn(L"No apps property node found in W5Config xml");
    for (const XMLNode& property : properties) {
        for (const auto& service : kServices) {
            if (property.attribute(L"name") == service.configurationName)
                addresses_.setProperty(service.property, property.text());
        }
    }
}

PropertyMap ServiceAddresses::forProducts() const
{
    return select({L"PackageServiceURL", L"PackageServiceURLV3", L"PackageServiceValidationURL", L"dqxProductURL",
                   L"VolqaPackageServiceURL", L"volqaDqxProductURL", L"VolqaCDNURL", L"VolqaValidationURL"});
}

PropertyMap ServiceAddresses::forUpdateCheck() const
{
    return select({L"dqxProductURL", L"volqaDqxProductURL", L"UpdateDescriptionServiceUrl"});
}

/// An address that is empty makes no property.
PropertyMap ServiceAddresses::select(std::initializer_list<std::wstring_view> names) const
{
    PropertyMap selection;
    for (const std::wstring_view name : names) {
        if (const std::wstring& address = addresses_.getProperty(name); !address.empty())
            selection.emplace(name, address);
    }
    return selection;
}
