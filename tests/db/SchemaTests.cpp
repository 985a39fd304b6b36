#include "support/DatabaseTest.h"

namespace {

using Schema = DatabaseTest;
using enum LumOpenMode;

constexpr char kVersion1[] = R"(
    CREATE TABLE product_installation_info (SAPCode, ProductVersion, Status);
    CREATE TABLE product_installation_meta_info (SAPCode, ProductVersion, Key, Value);
    CREATE TABLE package_installation_info (SAPCode, ProductVersion, PackageName, PackageVersion);
    CREATE TABLE package_installation_meta_info (SAPCode, ProductVersion, PackageName, PackageVersion, Key, Value);
    CREATE TABLE product_reference_info (SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion, Type);
    CREATE TABLE Package_reference_info (PackageName, PackageVersion, SAPCode, ProductVersion, Type);
    CREATE TABLE user_action_info (SAPCode, ProductVersion, Action, TimeOfAction);
    CREATE INDEX PackageInstallationInfo_index_all ON package_installation_info (SAPCode);
    CREATE INDEX PackageInstallationMetaInfo_index_all ON package_installation_meta_info (SAPCode);
    CREATE INDEX ProductInstallationInfo_index_all ON product_installation_info (SAPCode);
    CREATE INDEX ProductInstallationMetaInfo_index_all ON product_installation_meta_info (SAPCode);
    INSERT INTO product_installation_info VALUES ('APP', '1.2', 1);
    INSERT INTO product_installation_meta_info VALUES ('APP', '1.2', 'Name', 'App');
    INSERT INTO package_installation_info VALUES ('APP', '1.2', 'Core', '7');
    INSERT INTO package_installation_meta_info VALUES ('APP', '1.2', 'Core', '7', 'Type', 'core');
    INSERT INTO product_reference_info VALUES ('LIB', '3', 'APP', '1.2', 't');
    INSERT INTO Package_reference_info VALUES ('Core', '7', 'APP', '1.2', 't');
    INSERT INTO user_action_info VALUES ('APP', '1.2', 'install', 'noon');
)";

constexpr char kVersion1Meta[] = R"(
    CREATE TABLE lum_meta (Key TEXT, Value TEXT, CONSTRAINT pk PRIMARY KEY (Key));
    INSERT INTO lum_meta VALUES ('schema_version', '1'), ('schema_compatibility_version', '1');
)";

/// A column is followed by its type, unless that is varchar(36), and by its place in the primary key.
void expectCurrentSchema()
{
    const RawDatabase raw;
    EXPECT_THAT(
        raw(R"(SELECT name, (SELECT group_concat(name || replace(':' || type, ':varchar(36)', '') || '/' || pk, ' ')
                                     FROM pragma_table_info(m.name))
                       FROM sqlite_master m WHERE sql NOT NULL)"),
        UnorderedElementsAre(
            "product_installation_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 Status:INT/0",
            "package_installation_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 PackageName/4 PackageVersion/5",
            "product_installation_meta_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 Key:TEXT/4 Value:TEXT/0",
            "package_installation_meta_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 PackageName/4 "
            "PackageVersion/5 Key:TEXT/6 Value:TEXT/0",
            "product_reference_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 ReferencingSAPCode/4 "
            "ReferencingProductVersion/5 ReferencingProcessorFamily/6 Type:varchar/0",
            "Package_reference_info|PackageName/1 PackageVersion/2 SAPCode/3 ProductVersion/4 ProcessorFamily/5 "
            "Type:TEXT/0",
            "user_action_info|SAPCode/1 ProductVersion/2 ProcessorFamily/3 Action:TEXT/4 TimeOfAction:TEXT/5",
            "lum_meta|Key:TEXT/1 Value:TEXT/0"));
    EXPECT_THAT(raw("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%CONSTRAINT pk PRIMARY KEY%'"),
                ElementsAre("8"));
    EXPECT_THAT(raw("SELECT * FROM lum_meta"),
                UnorderedElementsAre("schema_version|2", "schema_compatibility_version|1"));
    EXPECT_THAT(raw("PRAGMA journal_mode"), ElementsAre("delete"));
}

void openForReading()
{
    const FelkoDBHelper db(Read);
}

TEST_F(Schema, ANewDatabaseGetsItAndIsThenLeftAlone)
{
    createProductDatabase();
    expectCurrentSchema();

    const std::string bytes = test::readFile(test::databasePath());
    createProductDatabase();
    EXPECT_EQ(test::readFile(test::databasePath()), bytes);
}

TEST_F(Schema, Version1IsMigratedWithItsRowsWhetherOrNotItSaysSo)
{
    for (const char* meta : {kVersion1Meta, ""}) {
        test::removeDatabases();
        RawDatabase()(std::string(kVersion1) + meta);

        EXPECT_EQ(databaseErrorOf([] { FelkoDBHelper(Read, OpenRetry::None); }), L"21");
        openForReading();

        expectCurrentSchema();
        EXPECT_THAT(
            RawDatabase()("SELECT * FROM product_installation_info; SELECT * FROM product_installation_meta_info;"
                          "SELECT * FROM package_installation_info; SELECT * FROM package_installation_meta_info;"
                          "SELECT * FROM product_reference_info; SELECT * FROM Package_reference_info;"
                          "SELECT * FROM user_action_info"),
            ElementsAre("APP|1.2|64Bit|1", "APP|1.2|64Bit|Name|App", "APP|1.2|64Bit|Core|7",
                        "APP|1.2|64Bit|Core|7|Type|core", "LIB|3|64Bit|APP|1.2|64Bit|t", "Core|7|APP|1.2|64Bit|t",
                        "APP|1.2|64Bit|install|noon"));
    }
}

TEST_F(Schema, AFailedMigrationChangesNothing)
{
    for (const char* flaw : {"DROP INDEX ProductInstallationMetaInfo_index_all", "DROP TABLE user_action_info"}) {
        test::removeDatabases();
        RawDatabase()(std::string(kVersion1) + kVersion1Meta + flaw);
        const std::string bytes = test::readFile(test::databasePath());

        EXPECT_EQ(databaseErrorOf(openForReading), L"12") << flaw;
        EXPECT_EQ(test::readFile(test::databasePath()), bytes) << flaw;
    }
}

TEST_F(Schema, ACreationOrMigrationThatCannotBeCommittedFailsTheOpen)
{
    for (const std::string& content : {std::string("VACUUM"), std::string(kVersion1) + kVersion1Meta}) {
        test::removeDatabases();
        const RawDatabase reader;
        reader(content);
        const auto schema = reader("BEGIN; SELECT sql FROM sqlite_master");

        EXPECT_EQ(databaseErrorOf(createProductDatabase), L"14");
        EXPECT_EQ(reader("END; SELECT sql FROM sqlite_master"), schema);
    }
}

TEST_F(Schema, ACurrentDatabaseIsNeverMigratedAgain)
{
    FelkoDBHelper(Write).setProductInstallStatus({L"APP", L"1", L"win32"});

    RawDatabase()("UPDATE lum_meta SET Value = 'two'");
    EXPECT_EQ(databaseErrorOf(openForReading), L"12");

    RawDatabase().damageTable("lum_meta");
    EXPECT_EQ(databaseErrorOf(openForReading), L"7");
    EXPECT_THAT(RawDatabase()("SELECT ProcessorFamily FROM product_installation_info"), ElementsAre("32Bit"));
}

TEST_F(Schema, ANewerOneIsUsedOnlyWhenItIsCompatible)
{
    createProductDatabase();
    RawDatabase()("UPDATE lum_meta SET Value = CASE Key WHEN 'schema_version' THEN '3' ELSE '2' END");
    FelkoDBHelper(Write).setProductInstallStatus(app);
    EXPECT_THAT(RawDatabase()("SELECT Value FROM lum_meta"), UnorderedElementsAre("3", "2"));

    RawDatabase()("UPDATE lum_meta SET Value = '3'");
    const std::string bytes = test::readFile(test::databasePath());
    EXPECT_EQ(databaseErrorOf(createProductDatabase), L"12");
    EXPECT_EQ(test::readFile(test::databasePath()), bytes);
}

} // namespace
