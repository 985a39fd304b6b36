/*
 * Obtains the product's Application.json and turns it into productInfo_ and run properties. Either
 * the download or the media folder fills appJsonText_, and populateInstallData has to follow,
 * parsing that text into appJsonRoot_. The root stays in place afterwards because
 * getLocalizedJsonValue looks up display texts in it. Document members pass a filter before they
 * become properties, so that the caller's own settings keep their values.
 */
#include "catalogue/product/ApplicationManager.h"

#include "catalogue/metadata/Json.h"
#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/TempFiles.h"
#include "platform/tokens/FolderProperties.h"

namespace {

constexpr std::wstring_view kFileName = L"Application.json";

/// The document is not signed. It must not be able to switch a check off, or to redirect a folder or a request.
/// Nor may it name a folder that a path token stands for: see `isFolderPropertyName`.
constexpr std::wstring_view kCallersOwnSettings[] = {
    L"installDir",
    L"verifyZips",
    L"esdDirectory",
    L"packageServiceDirectory",
    L"validationDirectory",
    L"replicateServerDirectoryStructure",
    L"conflictXML",
    L"IsEnterpriseMode",
    L"workflowType",
    L"ProxyUserName",
    L"ProxyPassword",
    L"x-api-key",
    L"userAuthenticationToken",
    L"PackageServiceURL",
    L"PackageServiceURLV3",
    L"PackageServiceValidationURL",
    L"dqxProductURL",
    L"UpdateDescriptionServiceUrl",
    L"VolqaValidationURL",
    L"VolqaPackageServiceURL",
    L"volqaDqxProductURL",
    L"VolqaCDNURL",
};

} // namespace

void ApplicationManager::fetchApplicationJson()
{
    // With no media folder given, the file is needed only for this call, so it goes into a
    // temporary folder.
    const bool isTemporary = getProperty(L"esdDirectory").empty();
    const std::optional<std::wstring> made = isTemporary ? makeTempWorkFolder() : std::nullopt;
    if (isTemporary && !made) {
        kLog.fatal(L"Failed to create a folder for Application.json. Error: %d", GetLastError());
        throw JV::CException(Status::DownloadFailed);
    }
    const std::wstring folder = isTemporary ? *made : chooseApplicationJsonFolder();
    // Set up before the download starts, so the temporary folder goes even if the download throws.
    // A media folder is kept, because it belongs to the caller.
    const ScopeExit cleanUp([&] {
        if (isTemporary)
            deleteWorkFolder(folder);
    });

    AppManifestDownloader downloader(progress_, state_, [this] { return copyProperties(); });
    appJsonDownload_ = downloader.downloadApplicationJson(sapCode(), requestedVersion(), folder, copyProperties());
    // The text must be in memory before this function ends, when a temporary folder is deleted. A
    // file that cannot be read gives an empty text, left for populateInstallData to parse.
    appJsonText_ = FileUtils::ReadFileContent(FileUtils::JoinPath(folder, kFileName)).value_or(L"");
}

/// Within the media folder that a download fills, which may mirror the layout of the server.
std::wstring ApplicationManager::chooseApplicationJsonFolder() const
{
    if (getProperty(L"replicateServerDirectoryStructure") != L"true")
        return getProperty(L"esdDirectory");

    std::wstring folder = getProperty(L"packageServiceDirectory");
    if (folder.empty())
        folder = getProperty(L"esdDirectory");
    // Builds one level for each part that is not empty: D:\M with ABCD, 1.0 and win64 gives
    // D:\M\ABCD\1.0\win64, and without a platform it ends at 1.0.
    for (const std::wstring& name : {sapCode(), requestedVersion(), getPlatform()}) {
        if (name.empty())
            continue;
        // Each part must be a single folder name, so that a code or version cannot act as a path
        // and lead elsewhere.
        if (!FileUtils::IsPlainName(name)) {
            kLog.fatal(L"'%s' can't be used as a folder name", name);
            throw JV::CException(Status::DownloadFailed);
        }
        folder = FileUtils::JoinPath(folder, name);
    }
    return folder;
}

void ApplicationManager::loadEsdApplicationJson()
{
    const std::wstring folder = getProperty(L"esdDirectory");
    // The path stays empty when no folder is set, so the test below reports a missing file instead
    // of looking for a bare file name.
    const std::wstring path = folder.empty() ? L"" : FileUtils::JoinPath(folder, kFileName);
    if (path.empty() || !FileUtils::PathExists(path)) {
        kLog.fatal(L"Could not find 'Application.json' file '%s' inside ESD directory.", path);
        throw JV::CException(L"Could not find 'Application.json' file inside ESD directory.", Status::BadMetadata);
    }

    appJsonText_ = FileUtils::ReadFileContent(path).value_or(L"");
    setProperty(L"appJsonPath", FileUtils::CanonicalPath(path));
}

void ApplicationManager::populateInstallData()
{
    kLog.info(L"Populating install data from Application JSON");
    const std::string text = toUTF8String(appJsonText_);
    ParsedJson parsed = parseJsonText(text);
    if (!parsed.root) {
        // The URL and download size come from fetchApplicationJson; after loading from a media
        // folder there has been no download to describe. The length is that of the UTF-8 text, in
        // bytes.
        const std::wstring message = concat(L"Error in parsing Application JSON with error: ", parsed.errors,
                                            L", Json string length:", std::to_wstring(text.size()), L", with URL",
                                            appJsonDownload_.url, L", download asset size=", appJsonDownload_.sizeText);
        kLog.fatal(L"%s", message);
        throw JV::CException(message, Status::BadMetadata);
    }
    appJsonRoot_ = std::move(*parsed.root);

    productInfo_ = std::make_unique<ProductInfo>(*this);
    productInfo_->parseApplicationJson(appJsonRoot_);

    PropertyMap members = withoutKeys(jsonMembersToMap(appJsonRoot_), kCallersOwnSettings);
    // Names that stand for folders in path tokens go too, since a member with such a name could
    // change where every path using that token leads.
    std::erase_if(members, [](const auto& member) { return isFolderPropertyName(member.first); });
    setProperties(members);
    // These are set after the top-level members, so they win if a key occurs in both.
    // validateInstallDirectory later reads InstallDir.maxPath.
    for (const auto& [key, path] : jsonMembersToMap(appJsonRoot_, "InstallDir", JsonKeys::Paths))
        setProperty(key, FileUtils::NormalizePath(path));

    // In this mode the version is taken from the document: an empty TirskVersion with
    // ProductVersion 5.2 gives 5.2.
    if (esdMode()) {
        const std::wstring version = getProperty(L"TirskVersion");
        setup_.version = version.empty() ? getProperty(L"ProductVersion") : version;
    }
}

std::wstring ApplicationManager::getLocalizedJsonValue(std::string_view path) const
{
    const Json::Value& table = jsonLookup(appJsonRoot_, std::string(path) + ".Language");
    // A value that is not a table of languages is the same for every locale and is returned as
    // text.
    if (!table.isArray())
        return jsonValueToWString(table);

    // The locales form the outer loop so that preference beats position: with fr_FR installed, a
    // table listing en_US before fr_FR still gives the French text. en_US is the fallback, and if
    // neither is listed the result is empty.
    for (const std::wstring& locale : {getProperty(L"installLanguage"), std::wstring(L"en_US")}) {
        for (const Json::Value& entry : table) {
            if (jsonMemberText(entry, "locale") == locale)
                return jsonMemberText(entry, "value");
        }
    }
    return {};
}
