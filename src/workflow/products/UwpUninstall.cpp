#include "workflow/products/UwpUninstall.h"

#include "catalogue/status/InstallStatus.h"
#include "core/Exceptions.h"
#include "db/FelkoDBHelper.h"
#include "platform/system/SystemVersion.h"
#include "platform/uwp/FelkoUWPHelper.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

/// The first that can remove an app for users who are not signed in.
constexpr WindowsVersion kRemovesForAllUsers{10, 0, 15063};

class InstalledApp {
public:
    explicit InstalledApp(const ApplicationManager& product)
    {
        FelkoDBHelper db(LumOpenMode::Read);
        const ProductId id{product.sapCode(), product.requestedVersion(), product.getPlatform()};
        xml_ = getProductUwpInfoXml(db, id);
        isProvisioned_ = db.getProductMetaInfoForKey(id, L"isUWPProductProvisionedForAllUsers") == L"true";
    }

    void removeForEverybody() const
    {
        const bool allUsers = FelkoHelperUtils::getOSVersion() >= kRemovesForAllUsers;
        kLog.info(L"Starting Uninstall (DISM) for New users");
        FelkoUWPHelper::deprovisionPackage(xml_, allUsers);
        kLog.info(L"Starting Uninstall for all logged-in users");
        program_.uninstallForSignedInUsers(xml_);
        kLog.info(L"Remove Scheduler entry for App Registration at User Logon");
        library_.removeRegistrationTask(xml_);
        if (allUsers) {
            kLog.info(L"Starting Uninstall for all logged-off users");
            library_.removeForAllUsers(xml_);
        }
    }

    /// True when the app is still needed.
    bool removeForCurrentUser() const
    {
        const std::optional<std::uint32_t> users = library_.getInstalledUserCount(xml_);
        if (!users)
            return false;

        const bool currentUserHasIt = program_.isPackageInstalledForCurrentUser(xml_);
        if (currentUserHasIt) {
            if (*users == 1 && !isProvisioned_)
                kLog.info(L"The uwp app is installed by only current user, complete uninstall will be done");
            kLog.info(L"Going to uninstall the uwpapp");
            if (!program_.uninstallPackage(xml_))
                throw JV::CException(Status::AppPackageFailed);
        }
        return isNeededByOthers(*users, currentUserHasIt);
    }

private:
    bool isNeededByOthers(std::uint32_t users, bool currentUserHadIt) const
    {
        if (users >= 1 && !currentUserHadIt) {
            kLog.info(L"The uwp app is installed by %d user(s) however not by the current user, hence cannot proceed "
                      L"with uninstall",
                      users);
        } else if (isProvisioned_) {
            kLog.info(L"The uwp app is configured to be installed for new user(s), hence cannot proceed with complete "
                      L"uninstall. Ask admin to remove it");
        } else if (users > 1) {
            kLog.info(L"The uwp app is installed by %d user(s) including the current user, hence cannot proceed with "
                      L"complete uninstall, only app will be uninstalled for current user",
                      users);
        } else {
            return false;
        }
        return true;
    }

    const FelkoUWPHelper library_{FelkoUWPHelper::Mode::Library};
    const FelkoUWPHelper program_{FelkoUWPHelper::Mode::HelperProgram};
    std::wstring xml_;
    bool isProvisioned_ = false;
};

} // namespace

bool uninstallUwpProduct(ApplicationManager& driver)
{
    if (!driver.getIsUWPProduct())
        return false;

    const InstalledApp app(driver);
    driver.waitForConflictingProcesses();
    if (driver.getProperty(L"IsEnterpriseMode") != L"true")
        return app.removeForCurrentUser();

    app.removeForEverybody();
    return false;
}
