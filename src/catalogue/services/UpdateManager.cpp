#include "catalogue/services/UpdateManager.h"

#include "catalogue/services/UpdateLibrary.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/TempFiles.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"UpdateManager"};

constexpr wchar_t kDependencyChannelQuery[] = L"/channels/channel/products/product/platforms/platform/custom-data/"
                                              L"custom-entry[@key='dependencyDqxChannel']/value";

/// From the driver XML's names to those of the update library.
constexpr std::pair<const wchar_t*, const wchar_t*> kUpdateFields[] = {
    {L"Name", L"name"},
    {L"SapCode", L"sapCode"},
    {L"Platform", L"platform"},
    {L"TirskVersion", L"tirskVersion"},
    {L"BuildVersion", L"buildVersion"},
    {L"BuildGuid", L"buildGuid"},
};

std::set<std::wstring> dependencyChannelsOf(const std::wstring& catalogue)
{
    XMLParser parser;
    if (!parser.initWithXMLString(catalogue)) {
        kLog.error(L"Failed to parse the dqx xml");
        throw JV::CException(Status::Unexpected);
    }
    std::set<std::wstring> channels;
    for (const XMLNode& value : parser.getNodeListForXQuery(kDependencyChannelQuery))
        channels.insert(value.text());
    return channels;
}

/// The handle to nothing when the list has no update for the installed product.
XMLNode findUpdate(const XMLParser& updates, const RequestedProductInfo& product)
{
    const std::wstring baseVersion =
        FelkoDBHelper(LumOpenMode::Read)
            .getProductMetaInfo({product.sapCode, product.version, product.platform}, LumProductMetaKey::BaseVersion)
            .value_or(L"");
    if (baseVersion.empty())
        return {};

    XMLNode first;
    for (const XMLNode& update : updates.getNodeListForXQuery(L"/products/product")) {
        if (update.child(L"baseVersion").text() != baseVersion || update.child(L"sapCode").text() != product.sapCode)
            continue;
        // The product may be installed for two platforms.
        if (update.child(L"platform").text() == product.platform)
            return update;
        if (!first)
            first = update;
    }
    return first;
}

} // namespace

UpdateManager::UpdateManager(JVProperty settings, ProgressSink& progress, RunState& state)
    : settings_(std::move(settings)), downloader_(progress, state)
{
}

void UpdateManager::fetchCatalogue()
{
    const NamedLockGuard guard(lock_);

    // An update server has only files, one for each of the two queries.
    const std::wstring& updateServerUrl = settings_.getProperty(L"volqaDqxProductURL");
    const bool fromFiles = !updateServerUrl.empty();
    const std::wstring& url = fromFiles ? updateServerUrl : settings_.getProperty(L"dqxProductURL");
    const auto fetch = [&](const std::wstring& from, const std::set<std::wstring>& channels) {
        std::optional<std::wstring> catalogue = AppManifestDownloader::fetchCatalogue(
            from, channels, settings_, fromFiles ? CatalogueMethod::Get : CatalogueMethod::Post);
        if (catalogue)
            catalogues_.push_back(std::move(*catalogue));
        else
            kLog.error(L"Failed to fetch dqx xml");
        return catalogue.has_value();
    };

    if (!fetch(url, {L"vym", L"sti", L"novy"}))
        throw JV::CException(Status::DownloadFailed);

    const std::set<std::wstring> channels = dependencyChannelsOf(catalogues_.back());
    kLog.info(L"Found %d dependency channels in main DQX call", channels.size());
    if (!channels.empty())
        fetch(fromFiles ? replaceAll(url, L"dqx.xml", L"dqx_dependencyChannel.xml") : url, channels);
}

void UpdateManager::getLatestUpdates()
{
    const NamedLockGuard guard(lock_);
    latestUpdatesXml_ = askUpdateLibrary(findUpdateLibrary(), catalogues_);
}

std::wstring UpdateManager::getAvailableUpdates(const FelkoProductRequest& request)
{
    const NamedLockGuard guard(lock_);
    if (latestUpdatesXml_.empty())
        return {};

    XMLParser updates;
    if (!updates.initWithXMLString(latestUpdatesXml_)) {
        kLog.error(L"Failed to initialize updates parser from the latest update XML content (%s)...",
                   latestUpdatesXml_);
        return {};
    }
    const XMLNode update = findUpdate(updates, request.driver);
    XMLParser driver;
    if (!update || !driver.initWithXMLString(L"<DriverInfo></DriverInfo>"))
        return {};

    const std::wstring& language = request.settings.getProperty(L"InstallLanguage");
    const XMLNode product = describeUpdate(driver, driver.getRootNode(), L"ProductInfo", update, language);
    const XMLNode dependencies = driver.addChildToNode(L"Dependencies", L"", product);
    for (const XMLNode& dependency : update.child(L"dependencies").childElements()) {
        if (dependency.name() == L"dependency")
            describeUpdate(driver, dependencies, L"Dependency", dependency, language);
    }
    return driver.getXMLString().value_or(L"");
}

XMLNode UpdateManager::describeUpdate(XMLParser& document, const XMLNode& parent, const wchar_t* name,
                                      const XMLNode& update, const std::wstring& language)
{
    const auto valueOf = [&update](const wchar_t* field) { return update.child(field).text(); };

    XMLNode element = document.addChildToNode(name, L"", parent);
    for (const auto& [driverName, libraryName] : kUpdateFields)
        document.addChildToNode(driverName, valueOf(libraryName), element);
    if (valueOf(L"toBeInstalled") == L"true") {
        const ProductId product{valueOf(L"sapCode"), valueOf(L"tirskVersion"), valueOf(L"platform")};
        document.addChildToNode(L"Description", getUpdateDescription(product, language), element);
    }
    return element;
}

std::wstring UpdateManager::getUpdateDescription(const ProductId& product, const std::wstring& language)
{
    try {
        const std::wstring url =
            concat(settings_.getProperty(L"UpdateDescriptionServiceUrl"), L"?name=", encodeUrlValue(product.sapCode),
                   L"&version=", encodeUrlValue(product.version), L"&platform=", encodeUrlValue(product.platform),
                   L"&language=", language.empty() ? L"en_US" : encodeUrlValue(language));

        const std::optional<std::wstring> outerFolder = makeTempWorkFolder();
        if (!outerFolder) {
            kLog.error(L"Failed to create a folder for the update description. Error: %d", GetLastError());
            return {};
        }
        const std::wstring fileName = StringUtils::CreateGUIDString();
        const std::wstring folder = FileUtils::JoinPath(*outerFolder, fileName);
        const ScopeExit removeFolders([&] {
            if (FileUtils::DeleteDirectory(*outerFolder, {.recursive = true}))
                removeDriveTempFolderAbove(*outerFolder);
        });
        FileUtils::CreateDirectoryAtPath(folder);

        kLog.info(L"Going to get update description from url %s at path %s", url, folder);
        downloader_.downloadManifestFile(url, folder, fileName, settings_);

        XMLParser response;
        if (response.initWithXMLPath(FileUtils::JoinPath(folder, fileName)))
            return response.getNodeForXQuery(L"/UpdateDescriptionResponse/UpdateDescription").text();
    } catch (const JV::CException& failure) {
        kLog.error(L"Error code %d in getting update description", failure.code());
    } catch (const std::exception&) {
        kLog.error(L"Unknown exception in getting update description");
    }
    return {};
}
