#include "support/DatabaseTest.h"

namespace {

using enum LumOpenMode;

class Records : public DatabaseTest {
protected:
    void install(const ProductId& product, std::wstring_view languages = L"en_US")
    {
        db.setProductInstallStatus(product);
        db.setProductInstallDir(product, test::makeFolder(temp / product.version));
        db.setProductMetaInfo(product, LumProductMetaKey::InstallLang, languages);
    }

    /// Ends the transaction, so that the two connections see each other.
    std::vector<std::string> raw(const std::string& sql)
    {
        db.commit();
        return RawDatabase()(sql);
    }

    std::vector<InstalledProductEntry> topLevel() { return db.getInstalledProductList(ProductListScope::TopLevel); }

    FelkoDBHelper db{Write};
    const ProductId library{L"LIB", L"3.0", L"win32"};
    const PackageId core{L"Core", L"7"};
};

TEST_F(Records, ValuesAreNeverReadAsSql)
{
    const std::wstring odd = L"O'Brien\"; DROP TABLE lum_meta; -- %s ? \u00fc\u65e5\U0001F600";
    const ProductId product{odd, odd, L"win64"};
    db.setProductMetaInfoForKey(product, odd, odd);
    db.setPackageMetaInfoForKey(product, {odd, odd}, odd, odd);

    EXPECT_EQ(db.getProductMetaInfoForKey(product, odd), odd);
    EXPECT_EQ(db.getPackageMetaInfoForKey(product, {odd, odd}, odd), odd);
    EXPECT_EQ(db.getProductMetaInfoForKey({L"' OR ''='", odd, L"win64"}, odd), std::nullopt);
    EXPECT_EQ(db.status(), LumDBError::NotFound);
    EXPECT_THAT(raw("SELECT Value FROM product_installation_meta_info"), ElementsAre(toUTF8String(odd)));
}

TEST_F(Records, PlatformsAndKeysAreStoredUnderTheirTexts)
{
    for (const wchar_t* platform : {L"Win32", L"osx", L"OSX10", L"winarm64", L"WIN64", L"", L"other"})
        db.setProductInstallStatus({platform, L"1", platform});
    for (std::uint32_t key = 0; key <= 9; ++key)
        db.setProductMetaInfo(app, LumProductMetaKey{key}, L"");
    for (std::uint32_t key = 0; key <= 11; ++key)
        db.setPackageMetaInfo(app, core, LumPackageMetaKey{key}, L"");

    EXPECT_THAT(raw("SELECT ProcessorFamily FROM product_installation_info ORDER BY rowid"),
                ElementsAre("32Bit", "32Bit", "32Bit", "Arm64Bit", "64Bit", "64Bit", "64Bit"));
    EXPECT_THAT(raw("SELECT Key FROM product_installation_meta_info ORDER BY rowid"),
                ElementsAre("AppLaunch", "InstallLang", "LatestInstalledVersion", "BaseVersion", "Platform",
                            "ConflictingProcesses", "ConflictingProcessesXML", "Name", "BuildVersion", ""));
    EXPECT_THAT(raw("SELECT Key FROM package_installation_meta_info ORDER BY rowid"),
                ElementsAre("Type", "SequenceNumber", "UninstallLumX", "UninstallLumXHash", "UninstallLumXHash256",
                            "RepairLumX", "RepairLumXHash", "RepairLumXHash256", "InstallSize", "ProcessorFamily",
                            "TargetFolderList", ""));
}

TEST_F(Records, AProductIsInstalledOnlyWhileItsFolderExists)
{
    install(app);
    EXPECT_EQ(db.getProductInstallStatus(app), ProductStatus::Installed);
    EXPECT_EQ(db.getProductInstallStatus({app.sapCode, app.version, L"win32"}), ProductStatus::Missing);

    test::removeTree(temp / app.version);
    EXPECT_EQ(db.getProductInstallStatus(app), ProductStatus::Missing);
    EXPECT_EQ(db.getProductInstallStatus(app, InstallFolderCheck::Skipped), ProductStatus::Installed);
    EXPECT_EQ(db.getProductInstallDir(app), temp / app.version);
    EXPECT_EQ(db.status(), LumDBError::NotFound);
}

TEST_F(Records, StoredStatusesOfOtherProgramsAreUnderstood)
{
    install(app);
    using enum ProductStatus;
    const std::pair<std::string, ProductStatus> cases[] = {
        {"0", NotInstalled}, {"2", InstalledOtherwise}, {"' 1x'", Installed}, {"'x'", NotInstalled},
        {"7", Missing},      {"-1", Missing},           {"''", Missing},      {"NULL", Missing},
    };
    for (const auto& [stored, status] : cases) {
        raw("UPDATE product_installation_info SET Status = " + stored);
        EXPECT_EQ(db.getProductInstallStatus(app), status) << stored;
    }
}

TEST_F(Records, VersionsAreFilteredByFamilyLanguageAndFolder)
{
    install({L"APP", L"1", L"win64"}, L"en_US,de_DE");
    install({L"APP", L"2", L"win64"}, L"");
    install({L"APP", L"3", L"win32"}, L"de_DE");
    install({L"APP", L"4", L"win64"}, L"de_DE");
    test::removeTree(temp / L"4");

    EXPECT_EQ(db.getInstalledProductVersions(L"APP", L"win64"), L"1,2");
    EXPECT_EQ(db.getInstalledProductVersions(L"APP", L"win64", L"de_DE"), L"1");
    EXPECT_EQ(db.getInstalledProductVersions(L"APP", L"win64", L"DE_DE"), L"");
    EXPECT_EQ(db.status(), LumDBError::NotFound);
}

TEST_F(Records, DeletingAProductKeepsItsPackagesItsTwinAndTheReferencesToIt)
{
    const ProductId twin{app.sapCode, app.version, L"winarm64"};
    install(app);
    install(twin);
    db.setPackageInstallStatus(app, core);
    db.setProductDependencyInfo(app, library);
    db.setProductDependencyInfo(twin, app);

    db.deleteProductRecords(app);

    EXPECT_THAT(db.getInstalledProductList(ProductListScope::All), ElementsAre(twin));
    EXPECT_EQ(db.getProductInstallDir(app), L"");
    EXPECT_EQ(db.status(), LumDBError::NotFound);
    EXPECT_THAT(db.getInstalledPackageList(app), ElementsAre(core));
    EXPECT_THAT(raw("SELECT * FROM product_reference_info"), ElementsAre("APP|1.2|64Bit|APP|1.2|Arm64Bit|"));
}

TEST_F(Records, APackagesRowsComeAndGoTogether)
{
    const PackageId other{L"Core", L"8"};
    db.setPackageInstallStatus(app, other);
    db.setPackageInstallStatus(app, core, PackageSharing::Shared);
    db.setPackageInstallStatus(app, core, PackageSharing::Shared);
    db.setPackageMetaInfo(app, core, LumPackageMetaKey::Type, L"core");
    EXPECT_THAT(db.getInstalledPackageList(app), UnorderedElementsAre(core, other));
    EXPECT_THAT(raw("SELECT * FROM Package_reference_info"), ElementsAre("Core|7|APP|1.2|64Bit|"));

    db.deletePackageRecords(app, core);
    db.deletePackageRecords(app, core);
    EXPECT_THAT(db.getInstalledPackageList(app), ElementsAre(other));
    EXPECT_THAT(raw("SELECT * FROM Package_reference_info; SELECT * FROM package_installation_meta_info"), IsEmpty());
}

TEST_F(Records, ABuildIsUnrecordedWhileOnlyItsPackagesAre)
{
    install(app);
    db.setPackageInstallStatus(app, core);
    for (const ProductId& build : {ProductId{L"APP", L"2.0", L"win64"}, ProductId{L"APP", L"3.0", L"win32"},
                                   ProductId{L"LIB", L"2.0", L"win64"}}) {
        db.setPackageInstallStatus(build, core);
        db.setPackageInstallStatus(build, {L"Other", L"1"});
    }
    // A status that reads as unknown is still a record.
    db.setPackageInstallStatus({L"APP", L"4.0", L"win64"}, core);
    raw("INSERT INTO product_installation_info VALUES ('APP', '4.0', '64Bit', '7')");

    EXPECT_THAT(db.getUnrecordedBuilds(L"APP", L"win64"), ElementsAre(ProductId{L"APP", L"2.0", L"win64"}));
    EXPECT_THAT(db.getUnrecordedBuilds(L"NONE", L"win64"), IsEmpty());
}

TEST_F(Records, AppendingPutsNewTextsFirst)
{
    for (const wchar_t* folder : {L"C:\\A\\B", L"C:\\A", L"C:\\Z", L"C:\\A\\B"})
        db.setPackageMetaInfo(app, core, LumPackageMetaKey::TargetFolderList, folder, MetaWrite::Append);
    EXPECT_EQ(db.getPackageMetaInfo(app, core, LumPackageMetaKey::TargetFolderList), L"C:\\Z,C:\\A\\B");
}

TEST_F(Records, APackageIsInstalledWhileItsManifestAndFoldersExist)
{
    install(app);
    const std::wstring home = temp / app.version;
    const std::wstring manifest = test::writeFile(temp / L"core.lumx");
    test::makeFolder(home + L"\\bin");
    EXPECT_EQ(db.getPackageInstallStatus(app, core, WorkflowType::Uninstall, home), PackageStatus::NotInstalled);
    db.setPackageInstallStatus(app, core);

    const struct {
        std::wstring manifest, folders, currentDir, complaint;
    } cases[] = {
        {manifest, L"", L"C:\\elsewhere", L""},
        {manifest, L"[InstallDir]/bin/,[ProgramFiles]", home, L""},
        {manifest, L"[INSTALLDIR]\\bin", L"", L""},
        {manifest, L"[ProgramFiles]", L"C:\\elsewhere", L""},
        {L"", L"", home, L"uninstall xml '' does not exist, treating package 'Core' as uninstalled"},
        {manifest, L"[InstallDir]\\bin", toUpperAscii(home), L"install dir has changed"},
        {manifest, L"[ProgramFiles],[installdir]\\lib", home, L"target folder '" + home + L"\\lib' does not exist"},
        {manifest, L"[ProgramFiles],", home, L"target folder '' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUTF8String(c.folders));
        db.setPackageMetaInfo(app, core, LumPackageMetaKey::UninstallLumX, c.manifest);
        db.setPackageMetaInfo(app, core, LumPackageMetaKey::TargetFolderList, c.folders);
        for (const wchar_t* family : {L"32-bit", L"64-bit"}) {
            db.setPackageMetaInfo(app, core, LumPackageMetaKey::ProcessorFamily, family);
            EXPECT_EQ(db.getPackageInstallStatus(app, core, WorkflowType::Install, c.currentDir),
                      c.complaint.empty() ? PackageStatus::Installed : PackageStatus::NotInstalled);
        }
        EXPECT_TRUE(c.complaint.empty() || log.has(c.complaint));
        for (const WorkflowType type : {WorkflowType::Update, WorkflowType::Uninstall})
            EXPECT_EQ(db.getPackageInstallStatus(app, core, type, c.currentDir), PackageStatus::Installed);
    }
}

TEST_F(Records, ADependencyIsTopLevelOnlyOnceNothingReferencesIt)
{
    EXPECT_THAT(topLevel(), IsEmpty());
    EXPECT_TRUE(log.has(L"failed to get product list from db with status 10"));

    install(app);
    install(library);
    db.setProductDependencyInfo(app, library);
    db.setProductDependencyInfo(app, library);
    EXPECT_THAT(db.getDependentProductList(app), ElementsAre(library));
    EXPECT_THAT(db.getReferencingProductList(library), ElementsAre(app));
    EXPECT_THAT(db.getReferencingProductList(app), IsEmpty());
    EXPECT_THAT(topLevel(), ElementsAre(app));
    EXPECT_EQ(db.status(), LumDBError::Success);

    db.deleteProductRecords(app);
    EXPECT_THAT(topLevel(), ElementsAre(library));
}

TEST_F(Records, AReferenceToItsBaseVersionMakesAProductADependency)
{
    const ProductId patched{L"LIB", L"3.0.4", L"win32"}, nextMajor{L"LIB", L"4.1", L"win32"};
    for (const ProductId& product : {app, patched, nextMajor})
        install(product);
    db.setProductMetaInfo(patched, LumProductMetaKey::BaseVersion, library.version);
    db.setProductMetaInfo(nextMajor, LumProductMetaKey::BaseVersion, L"4.0");
    db.setProductDependencyInfo(app, library);

    EXPECT_THAT(topLevel(), UnorderedElementsAre(app, nextMajor));
}

TEST_F(Records, ListsPreferTheRecordedPlatformUnlessItIsEmpty)
{
    install(app);
    install(library);
    db.setProductMetaInfo(app, LumProductMetaKey::Platform, L"Win64");
    db.setProductMetaInfo(library, LumProductMetaKey::Platform, L"");
    raw("INSERT INTO product_installation_info VALUES ('ODD', '1', '128Bit', 0)");

    const ProductId asRecorded{app.sapCode, app.version, L"Win64"};
    EXPECT_THAT(db.getInstalledProductList(ProductListScope::All),
                UnorderedElementsAre(asRecorded, library, ProductId{L"ODD", L"1", L"win64"}));
    EXPECT_EQ(db.status(), LumDBError::Success);
    EXPECT_THAT(topLevel(), UnorderedElementsAre(asRecorded, library));
}

TEST_F(Records, ABusyOrDamagedFileIsNeverReadAsNoReferences)
{
    install(app);
    db.setProductDependencyInfo(app, library);
    db.commit();

    const auto expectFailure = [this](FelkoDBHelper& reader, const std::wstring& error) {
        EXPECT_EQ(databaseErrorOf([&] { reader.getReferencingProductList(library); }), error);
        EXPECT_EQ(databaseErrorOf([&] { reader.getDependentProductList(app); }), error);
        EXPECT_THAT(reader.getInstalledProductList(ProductListScope::TopLevel), IsEmpty());
        EXPECT_EQ(databaseErrorOf([&] { reader.throwIfFailed(); }), error);
    };
    {
        const RawDatabase writer;
        writer("BEGIN EXCLUSIVE");
        expectFailure(db, L"14");
        EXPECT_EQ(db.getPackageInstallStatus(app, core, WorkflowType::Install, L""), PackageStatus::Unreadable);
    }
    RawDatabase().damageTable("product_reference_info");
    FelkoDBHelper reader(Read);
    expectFailure(reader, L"7");
}

} // namespace
