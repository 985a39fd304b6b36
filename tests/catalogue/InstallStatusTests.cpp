#include "catalogue/status/InstallStatus.h"
#include "support/AppPackages.h"
#include "support/DatabaseTest.h"

namespace {

using enum LumOpenMode;

FelkoProductRequest query(const std::wstring& version, const std::wstring& baseVersion = {},
                          const PropertyMap& settings = {}, const std::wstring& platform = L"win64")
{
    FelkoProductRequest request;
    request.driver = {.sapCode = L"APP", .version = version, .baseVersion = baseVersion, .platform = platform};
    request.settings.setProperties(settings);
    return request;
}

class InstallStatus : public DatabaseTest {
protected:
    void install(const std::wstring& version, std::wstring_view languages) const
    {
        const ProductId product{L"APP", version, L"win64"};
        FelkoDBHelper db(Write);
        db.setProductInstallStatus(product);
        db.setProductInstallDir(product, test::makeFolder(temp / version));
        db.setProductMetaInfo(product, LumProductMetaKey::InstallLang, languages);
        db.setProductMetaInfo({L"APP", L"1.0", L"win64"}, LumProductMetaKey::LatestInstalledVersion, version);
    }
};

TEST_F(InstallStatus, NeedsTheRowTheFolderAndTheLanguage)
{
    install(L"1.1", L"");
    install(L"1.3", L"en_US");
    install(L"1.4", L"en_US");
    install(L"1.2", L"de_DE,en_US");
    test::removeTree(temp / L"1.3");
    RawDatabase()("UPDATE product_installation_info SET Status = 2 WHERE ProductVersion = '1.4'");

    const struct {
        const wchar_t *version, *baseVersion, *language;
        bool installed;
    } cases[] = {
        {L"1.2", L"", L"", true},      {L"1.2", L"", L"en_US", true}, {L"1.2", L"", L"EN_US", false},
        {L"1.2", L"", L"en", false},   {L"1.1", L"", L"", true},      {L"1.1", L"", L"en_US", false},
        {L"1.3", L"", L"", false},     {L"1.4", L"", L"", false},     {L"9", L"", L"", false},
        {L"", L"1.0", L"de_DE", true}, {L"", L"2.0", L"", false},     {L"9", L"1.0", L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getProductInstallStatus(query(c.version, c.baseVersion, {{L"InstallLanguage", c.language}})),
                  c.installed)
            << c.version << '/' << c.baseVersion << '/' << c.language;
    }
    EXPECT_FALSE(getProductInstallStatus(query(L"1.2", L"", {}, L"win32")));
}

TEST_F(InstallStatus, AnAppPackageIsAskedForInTheRightUsersName)
{
    FelkoDBHelper db(Write);
    db.setProductInstallStatus(app);
    db.setProductMetaInfoForKey(app, L"isUWPProduct", L"true");
    for (const wchar_t* package : {L"A", L"B", L"C"})
        db.setPackageInstallStatus(app, {package, L"1"});
    db.setPackageMetaInfoForKey(app, {L"B", L"1"}, L"UWPInfoXML", test::appPackageXml(L"Paint"));
    db.commit();
    EXPECT_EQ(getProductUwpInfoXml(db, app), test::appPackageXml(L"Paint"));

    const auto isInstalled = [this](const wchar_t* setting) {
        return getProductInstallStatus(query(app.version, L"", {{setting, L"true"}}));
    };
    {
        const test::LibraryFolder withoutHelpers;
        EXPECT_THROW(isInstalled(L"none"), std::exception);
    }

    test::AppPackages machine;
    constexpr DWORD kPresent = 5, kAbsent = 6;
    machine.helperProgram.behave({.exitCode = kPresent});
    EXPECT_TRUE(isInstalled(L"none"));
    EXPECT_FALSE(isInstalled(L"CheckInSameUserContext"));
    EXPECT_FALSE(isInstalled(L"AllUsers"));

    machine.helperProgram.behave({.exitCode = kAbsent});
    machine.vivod() = {.installedForCurrentUser = true};
    EXPECT_FALSE(isInstalled(L"none"));
    EXPECT_TRUE(isInstalled(L"CheckInSameUserContext"));

    machine.vivod() = {.otherUsers = 1};
    EXPECT_FALSE(isInstalled(L"CheckInSameUserContext"));
    EXPECT_TRUE(isInstalled(L"AllUsers"));

    machine.vivod() = {};
    db.setProductMetaInfoForKey(app, L"isUWPProductProvisionedForAllUsers", L"true");
    EXPECT_FALSE(isInstalled(L"CheckInSameUserContext"));
    const test::SystemAccount system;
    EXPECT_TRUE(isInstalled(L"CheckInSameUserContext"));
}

TEST_F(InstallStatus, FailsRatherThanGuess)
{
    const auto status = [] { getProductInstallStatus(query(L"1.2")); };
    const auto versions = [] {
        wchar_t buffer[16];
        std::int32_t size = std::size(buffer);
        getProductInstalledVersions(query(L""), buffer, size);
    };
    EXPECT_EQ(test::statusOf([] { getProductInstallStatus(query(L"")); }), Status::BadRequest);
    EXPECT_EQ(databaseErrorOf(status), L"22");
    EXPECT_EQ(databaseErrorOf(versions), L"22");

    for (const char* table : {"product_installation_info", "product_installation_meta_info"}) {
        test::removeDatabases();
        install(L"1.2", L"en_US");
        RawDatabase().damageTable(table);
        EXPECT_EQ(databaseErrorOf(status), L"7") << table;
        EXPECT_EQ(databaseErrorOf(versions), L"7") << table;
    }
}

TEST_F(InstallStatus, VersionsAreJudgedOneByOneInABufferForAllCandidates)
{
    install(L"1.1", L"en_US");
    install(L"1.2", L"en_US_x");
    install(L"1.3", L"de_DE");
    install(L"1.4", L"de_DE,en_US");
    const FelkoProductRequest english = query(L"7", L"1.0", {{L"InstallLanguage", L"en_US"}});
    constexpr std::int32_t kNeeded = std::size(L"1.1,1.2,1.4");

    wchar_t buffer[32] = L"untouched";
    for (std::int32_t size : {-1, 0, kNeeded - 1}) {
        EXPECT_EQ(test::statusOf([&] { getProductInstalledVersions(english, size > 0 ? buffer : nullptr, size); }),
                  Status::BufferTooSmall);
        EXPECT_EQ(size, kNeeded);
    }
    EXPECT_STREQ(buffer, L"untouched");

    std::int32_t size = kNeeded;
    EXPECT_EQ(test::statusOf([&] { getProductInstalledVersions(english, nullptr, size); }), Status::BadRequest);
    getProductInstalledVersions(english, buffer, size);
    EXPECT_STREQ(buffer, L"1.1,1.4");
    EXPECT_EQ(size, kNeeded);

    size = 1;
    getProductInstalledVersions(query(L"", L"", {}, L"win32"), buffer, size);
    EXPECT_STREQ(buffer, L"");
}

} // namespace
