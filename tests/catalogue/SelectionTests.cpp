#include "catalogue/ProductRun.h"

#include "catalogue/request/FelkoProductRequest.h"
#include "core/text/Strings.h"
#include "support/AppPackages.h"
#include "support/product/Driver.h"

using namespace test;
using testing::ElementsAre;

namespace {

class PackageSelection : public ProductTest {};
class InstalledBuild : public ProductTest {};

/// Core, German (core, by condition), Later and Extra (a module each), and Loose (in no module).
Product modularProduct(const std::wstring& version = L"1.0")
{
    Product product = simpleProduct(version);
    product.package(L"German").set(L"Condition", L"[installLanguage]==de_DE&&[OSArchitecture]==x64&&[OSVersion]>=10");
    for (const wchar_t* name : {L"Later", L"Extra", L"Loose"})
        product.package(name).set(L"Type", L"noncore");
    return product.module(L"later", L"Deferred", {L"Later"}).module(L"extra", L"OnDemand", {L"Extra"});
}

RunOptions asking(const wchar_t* installType, const wchar_t* language = L"", Texts modules = {})
{
    return {.settings = {{L"installType", installType}, {L"InstallLanguage", language}}, .modules = std::move(modules)};
}

} // namespace

TEST_F(PackageSelection, FollowsTheInstallTypeTheModulesAndTheConditions)
{
    const std::pair<RunOptions, Texts> cases[] = {
        {asking(L""), {L"Core", L"Later", L"Extra", L"Loose"}},
        {asking(L"coreOnly", L"de_DE", {L"extra"}), {L"Core", L"German"}},
        {asking(L"deferred"), {L"Core", L"Later"}},
        {asking(L"corePlusDeferred"), {L"Core", L"Later"}},
        {asking(L"corePlusOnDemand"), {L"Core", L"Later", L"Extra"}},
        {asking(L"onDemand", L"", {L"extra", L"unknown"}), {L"Core", L"Extra"}},
        {asking(L"Complete"), {L"Core", L"Later", L"Extra"}},
        {{.settings = {{L"installType", L"coreOnly"}, {L"IgnorePackageCondition", L"true"}}}, {L"Core", L"German"}},
        {{.settings = {{L"installType", L"coreOnly"}, {L"IgnorePackageCondition", L"True"}}}, {L"Core"}},
    };
    for (const auto& [options, installs] : cases)
        EXPECT_EQ(ProductRun(modularProduct(), options).select().installs(), installs);
}

TEST_F(PackageSelection, ADownloadMindsOnlyTheConditions)
{
    ProductRun run(modularProduct(), {.type = WorkflowType::Download, .settings = {{L"installType", L"coreOnly"}}});
    run.read()->selectPackages(run);
    EXPECT_THAT(run.tasks(), ElementsAre(L"Download Core", L"Download Later", L"Download Extra", L"Download Loose"));
}

TEST_F(PackageSelection, AnUpdateKeepsReplacesAddsAndDropsPackages)
{
    Product old = simpleProduct();
    for (const wchar_t* name : {L"Same", L"Dropped", L"Unwanted"})
        old.package(name);
    ProductRun(old).finish();

    Product next = simpleProduct(L"2.0");
    next.package(L"Same").set(L"PackageVersion", L"1.0");
    next.package(L"Unwanted").set(L"Condition", L"[OSArchitecture]==arm64");
    next.package(L"New");
    EXPECT_THAT(ProductRun(next).select().tasks(),
                ElementsAre(L"Download Core", L"Extract Core", L"Uninstall Core 1.0", L"Install Core",
                            L"Uninstall Same 1.0 (db)", L"Install Same (db)", L"Download New", L"Extract New",
                            L"Install New", L"Uninstall Dropped 1.0", L"Uninstall Unwanted 1.0"));

    removeTree(L"C:\\Products\\DEMO");
    EXPECT_THAT(ProductRun(next).select().tasks(),
                testing::IsSupersetOf({L"Extract Same", L"Uninstall Same 1.0", L"Install Same"}));
}

TEST_F(PackageSelection, APackageListedOnceForEachMachineIsNotDroppedForItsOtherEntry)
{
    ProductRun(simpleProduct()).finish();

    Product next = Product(L"DEMO", L"2.0");
    next.package(L"Arm").set(L"PackageName", L"Core").set(L"Condition", L"[OSArchitecture]==arm64");
    next.package(L"Core").set(L"PackageVersion", L"1.0");
    EXPECT_THAT(ProductRun(next).select().tasks(), ElementsAre(L"Uninstall Core 1.0 (db)", L"Install Core (db)"));
}

TEST_F(PackageSelection, AddsOnlyWhatALanguageOrAModuleLacks)
{
    ProductRun(modularProduct(), asking(L"deferred")).finish();

    EXPECT_THAT(ProductRun(modularProduct(), asking(L"coreOnly", L"de_DE")).finish().installs(),
                ElementsAre(L"German"));

    ProductRun module(modularProduct(), asking(L"onDemand", L"", {L"extra"}));
    EXPECT_THAT(module.finish().tasks(), ElementsAre(L"Download Extra", L"Extract Extra", L"Install Extra"));
    EXPECT_THAT(module->selectedModuleIds(), ElementsAre(L"extra", L"later"));
    EXPECT_EQ(module->getProperty(L"installLanguage"), L"de_DE,en_US");
}

TEST_F(PackageSelection, GoesOnFromAnInstallThatBrokeOff)
{
    ProductRun(modularProduct(), asking(L"coreOnly")).select().runTasks();
    EXPECT_THAT(ProductRun(modularProduct(), asking(L"deferred")).select().installs(), ElementsAre(L"Later"));
}

TEST_F(PackageSelection, AnUpdateFromAnotherPlatformKeepsTheLanguagesAndModules)
{
    ProductRun(modularProduct().set(L"Platform", L"win32"), asking(L"onDemand", L"de_DE", {L"extra"})).finish();

    const Product next = modularProduct(L"2.0").set(L"isSelfReference", L"true");
    const std::wstring driver = Driver(next).feature(L"useInstalledModuleOnlyUpdate.DEMO").xml();
    ProductRun run(next, {.settings = FelkoProductRequest::parseDriverXml(driver).settings.getAllProperties()});

    EXPECT_THAT(run.select().installs(), ElementsAre(L"Core", L"German", L"Extra"));
    EXPECT_EQ(run->getProperty(L"installType"), L"deferred");
}

TEST_F(PackageSelection, AnUpdateFromAnotherPlatformKeepsNoFilesThatAreGoneOrInAnotherFolder)
{
    const auto tasksFor = [](const wchar_t* platform) {
        ProductRun run(simpleProduct().set(L"Platform", platform).set(L"isSelfReference", L"true"));
        // Without sanitizeData, which takes an ARM64 build only on such a machine.
        run.compare()->resolveInstallDirectoryAndLanguage();
        run->selectPackages(run);
        return run.tasks();
    };
    const Texts inFull{L"Download Core", L"Extract Core", L"Uninstall Core 1.0", L"Install Core"};
    ProductRun(simpleProduct().set(L"Platform", L"win32"), {.settings = {{L"InstallDir", L"C:\\Products\\Own"}}})
        .finish();

    EXPECT_THAT(tasksFor(L"win64"), ElementsAre(L"Uninstall Core 1.0 (db)", L"Install Core (db)"));
    EXPECT_EQ(tasksFor(L"winarm64"), inFull);

    removeTree(L"C:\\Products\\Own");
    EXPECT_EQ(tasksFor(L"win64"), inFull);
}

TEST_F(PackageSelection, RemovesAndRepairsInTheReverseOfTheInstallOrder)
{
    Product product = Product();
    product.package(L"Ten").set(L"InstallSequenceNumber", L"10");
    product.package(L"Nine").set(L"InstallSequenceNumber", L"9");

    EXPECT_THAT(ProductRun(product).finish().installs(), ElementsAre(L"Nine", L"Ten"));
    EXPECT_THAT(ProductRun(product, {.type = WorkflowType::Repair}).select().tasks(),
                ElementsAre(L"Repair Ten", L"Repair Nine"));
    EXPECT_THAT(ProductRun(product, {.type = WorkflowType::Uninstall}).select().tasks(),
                ElementsAre(L"Uninstall Ten 1.0", L"Uninstall Nine 1.0"));
}

TEST_F(InstalledBuild, DecidesWhatAnInstallComesTo)
{
    using enum WorkflowType;
    const Product installed = modularProduct(L"1.5");
    ProductRun(installed, asking(L"deferred", L"en_US,fr_FR")).finish();
    const auto changed = [&](const wchar_t* member, const wchar_t* text) {
        return Product(installed).set(member, text);
    };

    const struct {
        const char* what;
        Product product;
        RunOptions options;
        WorkflowType type;
        bool skipped = false;
    } cases[] = {
        {"higher version", modularProduct(L"2.0"), {}, Update},
        {"lower version", modularProduct(L"1.0"), {}, Update},
        {"other base version", modularProduct(L"2.0").set(L"BaseVersion", L"2.0"), {}, Install},
        {"other build", changed(L"ProductVersion", L"1.5.1"), {}, Update},
        {"other platform", changed(L"Platform", L"winarm64"), {}, Update},
        {"app package", changed(L"isUWPProduct", L"true"), asking(L"", L"de_DE"), Reinstall},
        {"other language and module", installed, asking(L"", L"de_DE"), AddLanguage},
        {"other module", installed, asking(L"", L"fr_FR"), AddModules},
        {"nothing new", installed, asking(L"coreOnly", L"fr_FR"), Reinstall, true},
        {"nothing new, from media",
         installed,
         {.esdMode = true, .settings = {{L"installType", L"deferred"}}},
         Reinstall},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        ProductRun run(row.product, row.options);
        EXPECT_EQ(run.compare()->workflowType(), row.type);
        EXPECT_EQ(run->isSkipped(), row.skipped);
        EXPECT_EQ(run->getProperty(L"workflowType"), row.type == Update ? L"update" : L"install");

        const ProductInfo* previous = run->installedProductInfo();
        ASSERT_EQ(previous != nullptr, row.type != Install && row.type != Reinstall);
        EXPECT_TRUE(!previous || previous->id() == (ProductId{L"DEMO", L"1.5", L"win64"}));
        EXPECT_EQ(run->getProperty(L"DeleteUserPreferences"), previous ? L"false" : L"");
    }

    removeTree(L"C:\\Products\\DEMO");
    ProductRun again(installed, asking(L"coreOnly"));
    EXPECT_THAT(again.select().installs(), ElementsAre(L"Core"));
    EXPECT_FALSE(again->isSkipped());
}

TEST_F(InstalledBuild, For32BitsStaysBesideANewOneUnlessTheProductStandsAlone)
{
    ProductRun(simpleProduct().set(L"Platform", L"win32")).finish();

    EXPECT_EQ(ProductRun(simpleProduct()).compare()->workflowType(), WorkflowType::Install);
    EXPECT_EQ(ProductRun(simpleProduct().set(L"isSelfReference", L"true")).compare()->workflowType(),
              WorkflowType::Update);
}

TEST_F(InstalledBuild, OfAnAppThatTheUserHasIsNeverReplacedByALowerOne)
{
    constexpr DWORD kUserHasIt = 5;
    constexpr DWORD kUserLacksIt = 6;
    const auto app = [](const wchar_t* version, const wchar_t* build) {
        return simpleProduct(version).set(L"ProductVersion", build).set(L"isUWPProduct", L"true");
    };
    ProductRun installed(app(L"1.10", L"1.10.5"));
    installed.select()->taskPackages().at(0)->uwpInfoXml = appPackageXml(L"Demo");
    installed.runTasks()->commitProductInstall(CommitStage::Final);

    AppPackages apps;
    const auto statusFor = [](const Product& product) { return statusOf([&] { ProductRun(product).compare(); }); };
    apps.helperProgram.behave({.exitCode = kUserHasIt});
    EXPECT_EQ(statusFor(app(L"1.9", L"1.9")), Status::HigherAppVersionInstalled);
    EXPECT_EQ(statusFor(app(L"1.10", L"1.10.4")), Status::HigherAppVersionInstalled);
    EXPECT_EQ(statusFor(app(L"1.10", L"1.10.5")), Status::Success);

    apps.helperProgram.behave({.exitCode = kUserLacksIt});
    EXPECT_EQ(statusFor(app(L"1.9", L"1.9")), Status::Success);
}

TEST_F(InstalledBuild, KeepsItsFolderAndItsSupportedLanguagesThroughAnUpdate)
{
    ProductRun(simpleProduct(),
               {.settings = {{L"InstallDir", L"C:\\Products\\First"}, {L"InstallLanguage", L"de_DE,ja_JP"}}})
        .finish();

    ProductRun run(simpleProduct(L"2.0").merge(R"({"SupportedLanguages": {"Language": ["de_DE", "fr_FR"]}})"),
                   {.settings = {{L"InstallDir", L"C:\\Products\\Second"}, {L"InstallLanguage", L"fr_FR"}}});
    EXPECT_EQ(run.resolve()->getProperty(L"installDir"), L"C:\\Products\\First\\DEMO");
    EXPECT_EQ(run->getProperty(L"installLanguage"), L"de_DE,fr_FR");
}

TEST_F(InstalledBuild, ThatIsNotThereFailsOnlyTheUninstallThatNamesIt)
{
    ProductRun(simpleProduct()).finish();

    for (const ProductId& absent : {ProductId{L"DEMO", L"2.0", L"win64"}, ProductId{L"DEMO", L"1.0", L"win32"}}) {
        ProductRun named(absent, {.type = WorkflowType::Uninstall});
        EXPECT_EQ(statusOf([&] { named.compare()->checkInstalledProductExists(); }), Status::Unexpected);
        EXPECT_TRUE(log.has(concat(L"No product with specified SapCode 'DEMO' and Version '", absent.version,
                                   L"' is installed on machine")));

        ProductRun implied(absent, {.type = WorkflowType::Uninstall, .isImplied = true});
        implied.compare()->checkInstalledProductExists();
        EXPECT_TRUE(implied->isSkipped());
    }
}
