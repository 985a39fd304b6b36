#include "catalogue/ProductRun.h"

#include "db/FelkoDBHelper.h"
#include "platform/system/Registry.h"
#include "support/Signing.h"

namespace test {
namespace {

constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kManifestFolder[] = L"C:\\Manifests";

StoredManifest storeManifest(const PackageInfo& package, const wchar_t* purpose)
{
    const std::string text = "<Package><Commands/></Package>";
    const std::wstring path = concat(kManifestFolder, L"\\", package.parent().getProductKey(), L"_",
                                     package.getPackageName(), L"_", package.getPackageVersion(), L".", purpose);
    return {.path = writeFile(path, text), .sha256 = fromUTF8String(hexDigest(Digest::Sha256, text))};
}

} // namespace

ProductRun::ProductRun(const ProductId& requested, const RunOptions& options)
    : product({options.mode, requested.sapCode, requested.version, options.type, options.esdMode, options.isDependency,
               options.isImplied},
              *this, state),
      requestedModules_(options.modules)
{
    product.setProperties({{L"Platform", requested.platform}, {L"esdDirectory", media.path()}});
    product.setProperties(options.settings);
}

ProductRun::ProductRun(const Product& described, const RunOptions& options)
    : ProductRun({described.get(L"SAPCode"), described.get(L"TirskVersion"), described.get(L"Platform")}, options)
{
    writeFile(media / L"Application.json", described.applicationJson());
}

bool ProductRun::isDescribed() const
{
    return product.workflowType() != WorkflowType::Uninstall && product.workflowType() != WorkflowType::Repair;
}

ProductRun& ProductRun::read()
{
    if (isDescribed()) {
        product.loadEsdApplicationJson();
        product.populateInstallData();
        product.resolveInstallType(requestedModules_);
    }
    return *this;
}

ProductRun& ProductRun::compare()
{
    read();
    if (product.workflowType() == WorkflowType::Repair)
        product.populateRepairData();
    else
        product.checkPreviousInstallation();
    return *this;
}

ProductRun& ProductRun::resolve()
{
    compare();
    if (isDescribed())
        product.sanitizeData();
    else if (product.workflowType() == WorkflowType::Uninstall)
        product.checkInstalledProductExists();
    product.setPathTokens();
    product.loadConflictingProcessXml();
    product.resolveInstallDirectoryAndLanguage();
    return *this;
}

ProductRun& ProductRun::select()
{
    resolve();
    product.sortPackages();
    product.selectPackages(*this);
    return *this;
}

ProductRun& ProductRun::runTasks()
{
    FelkoDBHelper db(LumOpenMode::Write);
    for (const auto& [kind, package, dbOnly] : tasks_) {
        if (kind == TaskKind::Uninstall && dbOnly)
            package->deleteFromDatabase(db);
        if (kind != TaskKind::Install)
            continue;
        makeFolder(package->parent().installDir());
        package->uninstallManifest = storeManifest(*package, L"uninstall");
        package->repairManifest = dbOnly ? package->peer->repairManifest : storeManifest(*package, L"repair");
        package->writeToDatabase(db);
    }
    db.commit();
    return *this;
}

ProductRun& ProductRun::finish()
{
    select().runTasks()->commitProductInstall(CommitStage::Final);
    return *this;
}

Texts ProductRun::installs() const
{
    Texts names;
    for (const PackageTask& task : tasks_) {
        if (task.kind == TaskKind::Install)
            names.push_back(task.package->getPackageName());
    }
    return names;
}

void ProductRun::addTask(PackageInfo& owner, const PackageTask& task)
{
    constexpr const wchar_t* kNames[] = {L"",          L"Install", L"Download", L"Extract",
                                         L"Uninstall", L"Repair",  L"Rollback"};
    const PackageInfo& package = *task.package;
    EXPECT_EQ(&owner, task.kind == TaskKind::Uninstall && package.peer ? package.peer : &package);

    tasks_.push_back(task);
    taskTexts_.push_back(concat(kNames[toUnderlying(task.kind)], L" ", package.getPackageName(),
                                task.kind == TaskKind::Uninstall ? L" " + package.getPackageVersion() : L"",
                                task.dbOnly ? L" (db)" : L""));
}

void ProductRun::enqueueNextTask(PackageInfo& owner)
{
    started.push_back(owner.getPackageName());
}

void ProductRun::postMessage(ProgressMessage message)
{
    messages.push_back(std::move(message));
    onMessage();
}

Product simpleProduct(const std::wstring& version)
{
    Product product(L"DEMO", version);
    product.package(L"Core");
    return product;
}

ProductTest::ProductTest()
{
    forgetProducts();
}

void ProductTest::forgetProducts()
{
    if (exists(databasePath())) {
        RawDatabase db;
        for (const std::string& trigger : db("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
            db("DROP TRIGGER " + trigger);
        for (const std::string& table :
             db("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'p%info'"))
            db("DELETE FROM " + table);
    }
    removeTree(L"C:\\Products");
    removeTree(kManifestFolder);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, concat(kUninstallKey, L"DEMO_1_0").c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, concat(kUninstallKey, L"DEMO_2_0").c_str());
}

std::optional<std::wstring> ProductTest::listed(const std::wstring& productKey, const wchar_t* value)
{
    return readRegistryText(HKEY_LOCAL_MACHINE, kUninstallKey + productKey, value);
}

DWORD ProductTest::listedSize(const std::wstring& productKey)
{
    DWORD kibibytes = 0;
    DWORD size = sizeof kibibytes;
    RegGetValueW(HKEY_LOCAL_MACHINE, (kUninstallKey + productKey).c_str(), L"EstimatedSize", RRF_RT_REG_DWORD, nullptr,
                 &kibibytes, &size);
    return kibibytes;
}

} // namespace test
