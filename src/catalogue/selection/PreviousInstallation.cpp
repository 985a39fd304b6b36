#include "catalogue/selection/PreviousInstallation.h"

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/status/InstallStatus.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/uwp/FelkoUWPHelper.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

class Comparison {
public:
    Comparison(const ApplicationManager& product, FelkoDBHelper& db)
        : product_(product), db_(db), requested_(product.id()), found_{product.workflowType(), requested_}
    {
    }

    PreviousInstallation run() &&
    {
        const auto installed = findLatestInstalled(requested_.platform);
        if (!installed) {
            searchOtherPlatforms();
            return std::move(found_);
        }

        takeAsInstalled(*installed);
        found_.type = installed->version == requested_.version ? compareBuilds() : compareVersions();
        return std::move(found_);
    }

private:
    std::optional<ProductId> findLatestInstalled(const std::wstring& platform)
    {
        ProductId build{requested_.sapCode, product_.getBaseVersion(), platform};
        build.version = db_.getProductMetaInfo(build, LumProductMetaKey::LatestInstalledVersion).value_or(L"");
        if (build.version.empty() ||
            !countsAsInstalled(db_.getProductInstallStatus(build, InstallFolderCheck::Skipped)))
            return std::nullopt;
        return build;
    }

    void takeAsInstalled(const ProductId& build)
    {
        found_.build = build;
        found_.folderIsGone = !countsAsInstalled(db_.getProductInstallStatus(build, InstallFolderCheck::Required));
        if (found_.folderIsGone)
            kLog.info(L"Previous version '%s' found installed on machine.  But it seems install folder has been "
                      L"deleted from machine. Will install the current requested version",
                      build.version);
    }

    void searchOtherPlatforms()
    {
        // Other products may need the 32-bit build beside the new one, unless the product is only there for itself.
        std::vector<std::wstring> platforms{L"win64", L"winarm64"};
        if (product_.getProperty(L"isSelfReference") == L"true")
            platforms.emplace_back(L"win32");
        std::erase(platforms, requested_.platform);

        for (const std::wstring& platform : platforms) {
            if (const auto installed = findLatestInstalled(platform)) {
                kLog.info(L"Previous build with version '%s' with platform %s found installed on machine.  Updating to "
                          L"requested build version '%s' platform %s",
                          installed->version, platform, requested_.version, requested_.platform);
                takeAsInstalled(*installed);
                found_.type = WorkflowType::Update;
                return;
            }
        }
    }

    WorkflowType compareVersions()
    {
        kLog.info(L"Previous tirsk version '%s' found installed on machine.  Updating to requested tirsk version '%s'",
                  found_.build.version, requested_.version);
        refuseAppDowngrade(found_.build.version, requested_.version);
        return WorkflowType::Update;
    }

    WorkflowType compareBuilds()
    {
        const std::wstring installedBuild = read(LumProductMetaKey::BuildVersion);
        const std::wstring installedPlatform = read(LumProductMetaKey::Platform);
        const std::wstring requestedBuild = product_.getProductVersion();
        refuseAppDowngrade(installedBuild, requestedBuild);

        if (found_.folderIsGone) {
            kLog.info(L"Previous build version '%s' found installed on machine.  But it seems install folder has been "
                      L"deleted from machine. Will install/repair the current requested version",
                      installedBuild);
            return WorkflowType::Reinstall;
        }
        if (areKnownToDiffer(installedBuild, requestedBuild)) {
            kLog.info(L"Previous build version '%s' found installed on machine.  Updating to requested build version "
                      L"'%s'",
                      installedBuild, requestedBuild);
            return WorkflowType::Update;
        }
        if (areKnownToDiffer(installedPlatform, requested_.platform)) {
            kLog.info(L"Previous build version '%s' with platform %s found installed on machine.  Updating to "
                      L"requested build version '%s' platform %s",
                      installedBuild, installedPlatform, requestedBuild, requested_.platform);
            return WorkflowType::Update;
        }
        if (product_.getIsUWPProduct()) {
            found_.folderToKeep = db_.getProductInstallDir(found_.build);
            return WorkflowType::Reinstall;
        }
        return compareLanguagesAndModules();
    }

    WorkflowType compareLanguagesAndModules()
    {
        found_.modulesToKeep =
            splitString(db_.getProductMetaInfoForKey(found_.build, kModulesMetaKey).value_or(L""), L",");
        const bool addsModules = std::ranges::any_of(product_.selectedModuleIds(), [&](const std::wstring& id) {
            return std::ranges::count(found_.modulesToKeep, id) == 0;
        });
        if (addsModules)
            kLog.debug(L"There are some additional modules to install for sapCode %s", requested_.sapCode);

        if (!contains(read(LumProductMetaKey::InstallLang), product_.getProperty(L"installLanguage")))
            return WorkflowType::AddLanguage;
        if (addsModules)
            return WorkflowType::AddModules;
        found_.hasAllAskedFor = true;
        return WorkflowType::Reinstall;
    }

    /// Windows would refuse the lower version, but only after the run had removed the higher one's files.
    void refuseAppDowngrade(const std::wstring& installed, const std::wstring& requested)
    {
        if (!product_.getIsUWPProduct() || parseVersionParts(installed) <= parseVersionParts(requested))
            return;

        const FelkoUWPHelper helper(FelkoUWPHelper::Mode::HelperProgram);
        if (helper.isPackageInstalledForCurrentUser(getProductUwpInfoXml(db_, found_.build))) {
            kLog.error(L"A higher version %s of UWP product is already installed. Lower version %s can only be "
                       L"installed by uninstalling the higher version.",
                       installed, requested);
            throw JV::CException(Status::HigherAppVersionInstalled);
        }
    }

    std::wstring read(LumProductMetaKey key) { return db_.getProductMetaInfo(found_.build, key).value_or(L""); }

    static bool areKnownToDiffer(const std::wstring& a, const std::wstring& b)
    {
        return !a.empty() && !b.empty() && a != b;
    }

    const ApplicationManager& product_;
    FelkoDBHelper& db_;
    const ProductId requested_;
    PreviousInstallation found_;
};

} // namespace

PreviousInstallation findPreviousInstallation(const ApplicationManager& product, FelkoDBHelper& db)
{
    return Comparison(product, db).run();
}
