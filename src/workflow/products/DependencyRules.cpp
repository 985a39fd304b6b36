#include "workflow/products/DependencyRules.h"

#include "catalogue/status/InstallStatus.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

ProductId requestedId(const ApplicationManager& product)
{
    return {product.sapCode(), product.requestedVersion(), product.getPlatform()};
}

/// What references name, so that they outlast an update of the dependency.
ProductId baseId(const ApplicationManager& product)
{
    return {product.sapCode(), product.getBaseVersion(), product.getPlatform()};
}

bool isSameProduct(const ProductId& a, const ProductId& b)
{
    return a.sapCode == b.sapCode && a.version == b.version &&
           FelkoDBHelper::getProcessorFamily(a.platform) == FelkoDBHelper::getProcessorFamily(b.platform);
}

std::optional<ProductId> findLatestInstalled(FelkoDBHelper& db, const ProductId& base)
{
    const auto version = db.getProductMetaInfo(base, LumProductMetaKey::LatestInstalledVersion);
    if (!version || version->empty())
        return std::nullopt;
    return ProductId{base.sapCode, *version, base.platform};
}

ProductId installedOrRequested(FelkoDBHelper& db, const ApplicationManager& product)
{
    return findLatestInstalled(db, baseId(product)).value_or(requestedId(product));
}

std::vector<ProductId> installedDependenciesOf(FelkoDBHelper& db, const ProductId& product)
{
    std::vector<ProductId> dependencies = db.getDependentProductList(product);
    for (ProductId& dependency : dependencies)
        dependency = findLatestInstalled(db, dependency).value_or(dependency);
    return dependencies;
}

bool isInstalled(FelkoDBHelper& db, const ProductId& product)
{
    return db.getProductInstallStatus(product) == ProductStatus::Installed;
}

bool isLower(std::wstring_view version, std::wstring_view other)
{
    return parseVersionParts(version) < parseVersionParts(other);
}

/// The build of the driver product whose references end with this run.
ProductId departingBuild(const ApplicationManager& driver)
{
    const ProductInfo* installed = driver.installedProductInfo();
    if (!installed || installed->getSapCode().empty())
        return requestedId(driver);
    return {installed->getSapCode(), installed->getTirskVersion(), installed->getProductPlatform()};
}

bool mustStay(FelkoDBHelper& db, const ApplicationManager& dependency, const ProductId& driver)
{
    const std::vector<ProductId> users = db.getReferencingProductList(baseId(dependency));
    const bool isUsedElsewhere =
        std::ranges::any_of(users, [&driver](const ProductId& user) { return !isSameProduct(user, driver); });
    if (isUsedElsewhere) {
        kLog.info(L"Dependent product with sapCode %s and version %s will not be uninstalled as it is referred by %d "
                  L"products",
                  dependency.sapCode(), dependency.requestedVersion(), users.size());
    }

    const bool standsAlone = dependency.getProperty(L"isSelfReference") == L"true";
    if (standsAlone) {
        kLog.info(L"Dependent product with sapCode %s and version %s is a self referenced product, it will not be "
                  L"uninstalled with this parent product, it should be uninstalled seperately.",
                  dependency.sapCode(), dependency.requestedVersion());
    }
    return isUsedElsewhere || standsAlone;
}

/// For a dependency of the installed version: a newer build, another language or a further module.
bool bringsSomethingNew(FelkoDBHelper& db, const ApplicationManager& dependency, const ProductId& installed)
{
    const std::wstring build = db.getProductMetaInfo(installed, LumProductMetaKey::BuildVersion).value_or(L"");
    if (!build.empty() && isLower(build, dependency.getProductVersion()))
        return true;

    const std::wstring languages = db.getProductMetaInfo(installed, LumProductMetaKey::InstallLang).value_or(L"");
    if (!contains(languages, dependency.getProperty(L"installLanguage")))
        return true;

    const auto modules = splitString(db.getProductMetaInfoForKey(installed, L"modules").value_or(L""), L",");
    return std::ranges::any_of(dependency.selectedModuleIds(),
                               [&modules](const std::wstring& id) { return std::ranges::count(modules, id) == 0; });
}

bool isSatisfied(FelkoDBHelper& db, const ApplicationManager& dependency)
{
    const ProductId installed = installedOrRequested(db, dependency);
    if (!isInstalled(db, installed) || isLower(installed.version, dependency.requestedVersion()))
        return false;

    const bool isHigher = isLower(dependency.requestedVersion(), installed.version);
    if (!isHigher && bringsSomethingNew(db, dependency, installed))
        return false;

    kLog.info(L"Dependent product with sapCode %s and version %s will not be installed as %s version is already "
              L"installed",
              dependency.sapCode(), dependency.requestedVersion(), isHigher ? L"higher" : L"same");
    return true;
}

void refuseDowngrade(ApplicationManager& driver, const std::wstring& requested, const std::wstring& installed)
{
    if (!isLower(requested, installed))
        return;
    driver.setSkip();
    kLog.info(L"This product is an autoInstall product. Requested version %s cannot be lower than the current "
              L"installed version %s. ",
              requested, installed);
    throw JV::CException(Status::NothingToProcess);
}

} // namespace

void resolveVersionFromBaseVersion(RequestedProductInfo& driver)
{
    if (driver.baseVersion.empty())
        return;

    FelkoDBHelper db(LumOpenMode::Read);
    const auto installed = findLatestInstalled(db, {driver.sapCode, driver.baseVersion, driver.platform});
    if (!installed) {
        kLog.fatal(L"No product is installed with specified sapcode %s and baseversion %s", driver.sapCode,
                   driver.baseVersion);
        throw JV::CException(Status::BaseVersionNotInstalled);
    }
    driver.version = installed->version;
    driver.baseVersion.clear();
}

void addInstalledDependencies(ProductSet& products)
{
    FelkoDBHelper db(LumOpenMode::Read);
    for (const ProductId& dependency : installedDependenciesOf(db, requestedId(products.driver()))) {
        const auto isIt = [&](const ApplicationManager* other) {
            return isSameProduct(requestedId(*other), dependency);
        };
        if (std::ranges::none_of(products.all(), isIt))
            products.addForRemoval(dependency, true);
    }
}

void addObsoleteDependencies(ProductSet& products)
{
    FelkoDBHelper db(LumOpenMode::Read);
    for (const ProductId& dependency : installedDependenciesOf(db, installedOrRequested(db, products.driver()))) {
        if (std::ranges::count(products.dependencies(), dependency.sapCode, &ApplicationManager::sapCode) == 0)
            products.addForRemoval(dependency, false);
    }
}

void checkUpdateBaseVersion(const ApplicationManager& driver, const RequestedProductInfo& requested)
{
    const std::wstring baseVersion = driver.getBaseVersion();
    if (baseVersion.empty()) {
        kLog.fatal(L"No base version is specified in application json. Hence we cannot run in update mode");
        throw JV::CException(Status::BadRequest);
    }

    FelkoDBHelper db(LumOpenMode::Read);
    if (!findLatestInstalled(db, {requested.sapCode, baseVersion, requested.platform})) {
        kLog.fatal(L"No product is installed with specified sapcode %s and baseversion %s. Hence we cannot run in "
                   L"update mode",
                   requested.sapCode, baseVersion);
        throw JV::CException(Status::BadRequest);
    }
}

void filterDependencies(const ProductSet& products)
{
    FelkoDBHelper db(LumOpenMode::Read);
    const ProductId driver = departingBuild(products.driver());
    for (ApplicationManager* dependency : products.dependencies()) {
        const WorkflowType type = dependency->workflowType();
        if (type == WorkflowType::Uninstall ? mustStay(db, *dependency, driver)
                                            : isInstallType(type) && isSatisfied(db, *dependency))
            dependency->setSkip();
    }
}

void checkDriverReferences(ApplicationManager& driver)
{
    const std::vector<ProductId> users = FelkoDBHelper(LumOpenMode::Read).getReferencingProductList(baseId(driver));

    bool isNeeded = false;
    for (const ProductId& user : users) {
        FelkoProductRequest query;
        query.driver = {.sapCode = user.sapCode, .version = user.version, .platform = user.platform};
        if (getProductInstallStatus(query))
            isNeeded = true;
        else
            kLog.info(L"Referring product %s:%s is present in DB but actually it is not installed.", user.sapCode,
                      user.version);
    }

    if (isNeeded) {
        driver.setSkip();
        kLog.info(L"Driver product %s is already referred by %d product(s). It cannot be uninstalled", driver.sapCode(),
                  users.size());
        throw JV::CException(Status::NothingToProcess);
    }
}

void checkAutoInstallDowngrade(ApplicationManager& driver)
{
    if (driver.workflowType() != WorkflowType::Update)
        return;

    FelkoDBHelper db(LumOpenMode::Read);
    const auto installed = findLatestInstalled(db, baseId(driver));
    if (!installed || !isInstalled(db, *installed) ||
        db.getProductMetaInfoForKey(*installed, L"autoInstall") != L"true")
        return;

    refuseDowngrade(driver, driver.requestedVersion(), installed->version);
    refuseDowngrade(driver, driver.getProductVersion(),
                    db.getProductMetaInfo(*installed, LumProductMetaKey::BuildVersion).value_or(L""));
}

void updateProductReferences(const ProductSet& products)
{
    for (const ApplicationManager* dependency : products.dependencies()) {
        if (dependency->isSoftFailed() || !isInstallType(dependency->workflowType()))
            continue;
        FelkoDBHelper db(LumOpenMode::Write);
        db.setProductDependencyInfo(requestedId(products.driver()), baseId(*dependency));
        db.commit();
    }
}

void writeProductReferences(const ProductSet& products, FelkoDBHelper& db)
{
    for (const ApplicationManager* dependency : products.dependencies()) {
        if (!dependency->isSoftFailed() && isInstallType(dependency->workflowType()))
            db.setProductDependencyInfo(requestedId(products.driver()), baseId(*dependency));
    }
}
