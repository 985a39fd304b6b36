#include "catalogue/status/InstallStatus.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/process/ProcessIdentity.h"
#include "platform/uwp/FelkoUWPHelper.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoSession"};

constexpr std::wstring_view kTrue = L"true";
constexpr std::wstring_view kLanguageSetting = L"InstallLanguage";

bool hasLanguage(FelkoDBHelper& db, const ProductId& product, const std::wstring& language)
{
    const auto stored = readProductMeta(db, product, productMetaKeyText(LumProductMetaKey::InstallLang));
    const std::vector<std::wstring> languages = splitString(stored.value_or(L""), L",");
    return std::ranges::find(languages, language) != languages.end();
}

bool isAppPackagePresent(FelkoDBHelper& db, const ProductId& product, const JVProperty& settings)
{
    const FelkoUWPHelper helperProgram(FelkoUWPHelper::Mode::HelperProgram);
    const FelkoUWPHelper library(FelkoUWPHelper::Mode::Library);
    const std::wstring packageXml = getProductUwpInfoXml(db, product);

    // The system account has no packages of its own.
    const bool forAnyUser = settings.getProperty(L"AllUsers") == kTrue || ProcessUtils::IsSystemProcess();
    if (!forAnyUser && settings.getProperty(L"CheckInSameUserContext") != kTrue)
        return helperProgram.isPackageInstalledForCurrentUser(packageXml);

    return library.isPackageInstalled(packageXml, forAnyUser) != UwpInstallState::NotInstalled ||
           (forAnyUser && readProductMeta(db, product, L"isUWPProductProvisionedForAllUsers") == kTrue);
}

std::wstring listRecordedVersions(const FelkoProductRequest& query)
{
    FelkoDBHelper db(LumOpenMode::Read, OpenRetry::None);
    std::wstring versions = db.getInstalledProductVersions(query.driver.sapCode, query.driver.platform,
                                                           query.settings.getProperty(kLanguageSetting));
    db.throwIfFailed();
    return versions;
}

} // namespace

std::optional<std::wstring> readProductMeta(FelkoDBHelper& db, const ProductId& product, std::wstring_view key)
{
    std::optional<std::wstring> value = db.getProductMetaInfoForKey(product, key);
    db.throwIfFailed();
    return value;
}

std::optional<ProductId> findRecordedProduct(FelkoDBHelper& db, const RequestedProductInfo& requested)
{
    if (requested.baseVersion.empty())
        return ProductId{requested.sapCode, requested.version, requested.platform};

    const auto latest = readProductMeta(db, {requested.sapCode, requested.baseVersion, requested.platform},
                                        productMetaKeyText(LumProductMetaKey::LatestInstalledVersion));
    if (!latest)
        return std::nullopt;
    return ProductId{requested.sapCode, *latest, requested.platform};
}

bool getProductInstallStatus(FelkoProductRequest query)
{
    query.validateRequest();
    FelkoDBHelper db(LumOpenMode::Read, OpenRetry::None);
    const std::optional<ProductId> product = findRecordedProduct(db, query.driver);
    if (!product)
        return false;

    // An app package has no install folder.
    const bool isAppPackage = readProductMeta(db, *product, L"isUWPProduct") == kTrue;
    const ProductStatus status =
        db.getProductInstallStatus(*product, isAppPackage ? InstallFolderCheck::Skipped : InstallFolderCheck::Required);
    db.throwIfFailed();

    const std::wstring& language = query.settings.getProperty(kLanguageSetting);
    return status == ProductStatus::Installed && (language.empty() || hasLanguage(db, *product, language)) &&
           (!isAppPackage || isAppPackagePresent(db, *product, query.settings));
}

void getProductInstalledVersions(const FelkoProductRequest& query, wchar_t* buffer, std::int32_t& size)
{
    // Judging can start programs, so the size is that of all the candidates: the answer is never longer.
    const std::wstring candidates = listRecordedVersions(query);
    const auto requiredSize = static_cast<std::int32_t>(candidates.size() + 1);
    if (size < requiredSize) {
        kLog.warn(L"Versions buffer out of memory. Assigned Size: %d, Required Size: %d", size, requiredSize);
        size = requiredSize;
        throw JV::CException(Status::BufferTooSmall);
    }
    if (!buffer)
        throw JV::CException(Status::BadRequest);

    std::vector<std::wstring> installed;
    for (const std::wstring& version : splitString(candidates, L",")) {
        FelkoProductRequest candidate = query;
        candidate.driver.version = version;
        if (getProductInstallStatus(std::move(candidate)))
            installed.push_back(version);
    }
    StringUtils::StrCpy({buffer, static_cast<std::size_t>(size)}, joinStrings(installed, L","));
}

std::wstring getProductUwpInfoXml(FelkoDBHelper& db, const ProductId& product)
{
    const std::vector<InstalledPackageEntry> packages = db.getInstalledPackageList(product);
    db.throwIfFailed();
    for (const InstalledPackageEntry& package : packages) {
        std::wstring xml = db.getPackageMetaInfoForKey(product, package, L"UWPInfoXML");
        db.throwIfFailed();
        if (!xml.empty())
            return xml;
    }
    return {};
}
