/*
 * Tests the uninstallation of a product whose package deploys an app. The app's state is
 * simulated: giveApp sets who has it, and a helper program gives prepared exit codes and records
 * its calls, which removals() reads back. The tests install first and call giveApp afterwards,
 * then compare the outcome with the recorded products or the whole machine.
 */
#include "WorkflowTest.h"

#include "support/AppPackages.h"

namespace {

constexpr DWORD kHelperSaysInstalled = 5;
constexpr wchar_t kRemoveForUser[] = L"--command=vivodUninstallPackage";

class AppUninstall : public WorkflowTest {
protected:
    AppUninstall()
    {
        // The library's folder is another one now.
        test::writeFile(apps.folder / L"JVZIP.dll", test::readFile(test::builtFile(L"JVZIP.dll")));
        product.set(L"isUWPProduct", L"true");
        product.package(L"Core").file(L"app.appx").commands(test::appPackageXml(L"App", L"<Path>app.appx</Path>"));
    }

    void giveApp(bool toCurrentUser, std::uint32_t otherUsers)
    {
        apps.vivod() = {.installedForCurrentUser = toCurrentUser, .otherUsers = otherUsers};
        // The helper has to tell the same story as the state above, or the two sources would
        // contradict each other.
        apps.helperProgram.behave(
            {.when = L"IsPackageInstalled", .exitCode = toCurrentUser ? kHelperSaysInstalled : 6});
    }

    /// What the helper program was told each time that it removed the app.
    std::vector<std::string> removals() const
    {
        std::vector<std::string> packages;
        for (const test::RecordedCall& call : apps.helperProgram.calls()) {
            // The helper is also asked whether the app is installed; those calls are skipped. What
            // is kept is the text of the first file that came with a removal.
            if (call.arguments.at(0) == kRemoveForUser)
                packages.push_back(call.files.begin()->second);
        }
        return packages;
    }

    test::AppPackages apps;
    Product product;
};

TEST_F(AppUninstall, TheProductGoesOnlyWhenNobodyElseHasTheApp)
{
    // In the second case the app is removed for the current user and yet the product stays,
    // because one other user has the app. In the last case nobody has it, so the product goes
    // without a removal.
    const struct {
        bool currentUser;
        std::uint32_t otherUsers;
        bool productStays;
    } cases[] = {{true, 0, false}, {true, 1, true}, {false, 1, true}, {false, 0, false}};

    for (const auto& machineWith : cases) {
        SCOPED_TRACE(testing::Message() << machineWith.currentUser << " " << machineWith.otherUsers);
        wipeMachine();
        ASSERT_EQ(install(onMedia(product)), "completed");
        giveApp(machineWith.currentUser, machineWith.otherUsers);
        const std::size_t earlierRemovals = removals().size();

        EXPECT_EQ(uninstall(product), "completed");
        EXPECT_EQ(removals().size() - earlierRemovals, machineWith.currentUser ? 1U : 0U);
        EXPECT_EQ(!recordedProducts().empty(), machineWith.productStays);
    }
}

TEST_F(AppUninstall, AnAppThatStaysKeepsItsRecordsAlsoAcrossAnUpdate)
{
    ASSERT_EQ(install(onMedia(product)), "completed");
    // The package would take over version 2.0 from the product. Held at 1.0, it is the same
    // package before and after the update.
    product.set(L"TirskVersion", L"2.0").package(L"Core").set(L"PackageVersion", L"1.0");
    ASSERT_EQ(update(onMedia(product)), "completed");
    const auto installed = machine();
    giveApp(true, 0);
    // The removal itself fails, so the uninstallation must leave everything as the snapshot shows
    // it.
    apps.helperProgram.behave({.when = kRemoveForUser, .exitCode = 1});

    EXPECT_EQ(uninstall(product), "failed 191");
    EXPECT_THAT(removals(), ElementsAre(HasSubstr("<Name>App</Name>")));
    EXPECT_EQ(machine(), installed);
}

TEST_F(AppUninstall, WhatAnAdministratorDeployedOnlyAnAdministratorRemoves)
{
    const test::SignedInUser user;
    newSession(ClientMode::Deployment);
    {
        // The account lasts only for this block, so the first uninstallation below runs as the
        // signed-in user. It completes, but the product stays recorded until the system account
        // uninstalls it.
        const test::SystemAccount system;
        ASSERT_EQ(install(onMedia(product)), "completed");
    }
    giveApp(true, 0);
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|1.0"));

    const test::SystemAccount system;
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_TRUE(log.has(L"Starting Uninstall for all logged-off users"));
    EXPECT_THAT(machine(), IsEmpty());
}

} // namespace
