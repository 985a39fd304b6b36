#pragma once

#include "catalogue/conflicts/ConflictingProcessInfo.h"
#include "catalogue/metadata/ModuleInfo.h"
#include "catalogue/metadata/PackageInfo.h"
#include "core/JVProperty.h"
#include "db/LumRecords.h"

#include <json/forwards.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class ApplicationManager;
class FelkoDBHelper;

/// Both ends belong to the range, and an empty one is no bound.
struct OsVersionRange {
    std::wstring min;
    std::wstring max;
};

/// The product value that lists the ids of the installed modules, separated by commas.
inline constexpr std::wstring_view kModulesMetaKey = L"modules";

enum class ModuleRecord { Write, LeaveAlone };

/// One build of a product, as its Application.json (docs/application-json.md) or the database describes it: the scalar
/// values under case-insensitive keys, and the lists as members.
///
/// The workflow thread settles it before the first task starts, and any thread may read it from then on.
class ProductInfo : public JVProperty {
public:
    explicit ProductInfo(ApplicationManager& product);
    ProductInfo(const ProductInfo&) = delete;
    ProductInfo& operator=(const ProductInfo&) = delete;

    ApplicationManager& product() const noexcept { return product_; }

    /// Throws Status::BadMetadata for a list that is an object, and for a module that names an unknown package.
    void parseApplicationJson(const Json::Value& root);

    /// Logs what is wrong. After it, the product's and its packages' names and versions are safe as file names.
    bool sanityCheck();

    /// Stays empty when that build is not installed. For an uninstall, the remains of a failed install count too.
    /// Throws Status::DatabaseError when its packages cannot be read.
    void readFromDatabase(const ProductId& build, FelkoDBHelper& db);

    /// Throws Status::DatabaseError. The caller commits.
    void writeToDatabase(FelkoDBHelper& db, ModuleRecord moduleRecord) const;

    ProductId id() const { return {getSapCode(), getTirskVersion(), getProductPlatform()}; }
    const std::wstring& getSapCode() const { return getProperty(L"sapCode"); }
    const std::wstring& getTirskVersion() const { return getProperty(L"TirskVersion"); }
    const std::wstring& getProductVersion() const { return getProperty(L"ProductVersion"); }
    const std::wstring& getBaseVersion() const { return getProperty(L"BaseVersion"); }
    const std::wstring& getProductPlatform() const { return getProperty(L"Platform"); }
    const std::wstring& getProductName() const { return getProperty(L"name"); }
    bool getIsUWPProduct() const { return getProperty(L"isUWPProduct") == L"true"; }

    const std::wstring& getInstallLanguage() const { return getProperty(L"installLanguage"); }
    void setInstallLanguage(std::wstring_view languages) { setProperty(L"installLanguage", languages); }

    /// Setting an empty folder changes nothing.
    const std::wstring& installDir() const noexcept { return installDir_; }
    void setInstallDir(std::wstring_view folder);

    /// "PRDX_2_1_0", with "_32" or "_arm64" for those platforms: the name of the product in the list of installed
    /// programs, and the beginning of the names of its stored manifests.
    std::wstring getProductKey() const;

    std::wstring getAppLaunchPath() const;

    /// Letter case matters. Null when there is none.
    PackageInfo* findPackageByName(std::wstring_view name) const;
    const ModuleInfo* findModuleById(std::wstring_view id) const;

    /// The first module that holds the package, or null.
    const ModuleInfo* findModuleOf(const PackageInfo& package) const;

    /// Replaces `conflictingProcesses`, unless the text is not XML.
    bool readConflictingProcessXml(std::wstring_view xml);

    std::vector<std::unique_ptr<PackageInfo>> packages;
    std::vector<std::unique_ptr<ModuleInfo>> modules;
    std::set<std::wstring> supportedLocales;
    std::vector<OsVersionRange> osVersionRanges;
    std::vector<ConflictingProcessInfo> conflictingProcesses;
    std::vector<std::wstring> softDependencies; ///< Product codes.

    /// Names of runtimes, separated by commas.
    std::wstring vcRuntimesWin32;
    std::wstring vcRuntimesWin64;
    std::wstring vcRuntimesWinArm64;

private:
    ApplicationManager& product_;
    std::wstring installDir_;
};
