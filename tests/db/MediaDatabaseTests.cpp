#include "db/legacy/MediaDatabase.h"
#include "db/legacy/PayloadDatabase.h"
#include "support/DatabaseTest.h"

namespace {

using enum LegacyDbStatus;

class MediaDatabase : public DatabaseTest {
protected:
    /// A product's folder with a suite of that name, its payload "<name>.p" with data, and a licence of its own.
    std::wstring makeMedium(const std::wstring& name, std::wstring_view more = L"") const
    {
        const std::wstring folder = test::makeFolder(temp / name);
        openMediaDatabaseAt(folder, SchemaHandling::AsFound).value->applySchemaStep(kMediaSchema, 1);
        openMediaDatabaseAt(folder, SchemaHandling::Updated);
        constexpr std::wstring_view kRows = LR"(
            INSERT INTO Suites VALUES ('#', 'group', 'family', 'it''s #');
            INSERT INTO Payloads VALUES ('#.p', 'family', 'name', '1', 'normal');
            INSERT INTO SuitePayloads VALUES ('#', '#.p');
            INSERT INTO DependencyData VALUES ('#.p', NULL, 'type', 'family', 'name', '1');
            INSERT INTO EULA_Ref VALUES ('#.p', 'en_US', '#.hash');
            INSERT INTO EULA_Content VALUES ('#.hash', 'text');
            INSERT INTO EULA_Version VALUES ('#.hash', '1', NULL);
        )";
        RawDatabase(folder + L"\\Media_db.db")(toUTF8String(concat(replaceAll(kRows, L"#", name), more)));
        return folder;
    }

    static void registerPayloads(const PayloadIds& ids)
    {
        LegacyDbHandle pdb = openPayloadDatabase(LegacyOpenMode::ReadWrite).value;
        for (const std::string& id : ids)
            addPayload(pdb, {id});
        closeLegacyDatabase(pdb);
    }

    std::vector<std::string> shared(const std::string& sql) const { return RawDatabase(path)(sql); }
    std::vector<std::string> suites() const { return shared("SELECT ProductID FROM Suites"); }
    std::vector<std::string> payloads() const { return shared("SELECT PayloadID FROM Payloads"); }

    const std::wstring path = test::databasePath(L"Media_db.db");
    const std::wstring pdbPath = test::databasePath(L"pdb.db");
};

TEST_F(MediaDatabase, AnOldOneGetsTheStepsThatItLacks)
{
    openMediaDatabaseAt(temp.path(), SchemaHandling::AsFound).value->applySchemaStep(kMediaSchema, 1);
    EXPECT_EQ(openMediaDatabaseAt(temp.path(), SchemaHandling::Updated).status, Success);

    const RawDatabase raw(temp / L"Media_db.db");
    EXPECT_THAT(raw("SELECT name FROM sqlite_master WHERE sql NOT NULL"),
                ElementsAre("Suites", "SuitePayloads", "Payloads", "Branding", "PayloadData", "DependencyData",
                            "EULA_Files", "ctd_Suites", "ctd_Payloads", "cti_PayloadData", "ctu_PayloadData",
                            "cti_DependencyData", "ctu_DependencyData", "vusk_meta", "EULA_Ref", "EULA_Content",
                            "ctd_Payloads_v2", "ctd_eula_content", "EULA_Version", "ctd_eula_version"));
    EXPECT_THAT(raw("SELECT * FROM vusk_meta"),
                UnorderedElementsAre("schema_version|3", "schema_compatibility_version|1"));
    EXPECT_EQ(openMediaDatabaseAt(temp / L"missing", SchemaHandling::Updated).status, Failure);
}

TEST_F(MediaDatabase, TheFirstIsCopiedAndLaterOnesAreMergedRowByRow)
{
    EXPECT_EQ(mergeMediaDatabase(temp.path()), NotFound);
    EXPECT_FALSE(test::exists(path));

    const std::wstring first = makeMedium(L"A");
    SetFileAttributesW((first + L"\\Media_db.db").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(mergeMediaDatabase(first), Success);
    EXPECT_FALSE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);

    std::vector<double> progress;
    EXPECT_EQ(mergeMediaDatabase(makeMedium(L"B", L"INSERT INTO Suites VALUES ('A', '', '', 'renamed')"),
                                 [&](double percent) {
                                     progress.push_back(percent);
                                     return false;
                                 }),
              Success);
    EXPECT_THAT(shared("SELECT ProductID, display_name FROM Suites"), UnorderedElementsAre("A|renamed", "B|it's B"));
    EXPECT_THAT(shared("SELECT * FROM SuitePayloads"), UnorderedElementsAre("A|A.p", "B|B.p"));
    EXPECT_THAT(shared("SELECT * FROM EULA_Version"), UnorderedElementsAre("A.hash|1|NULL", "B.hash|1|"));
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(MediaDatabase, ASharedFileWithoutTheFirstTablesIsReplacedAsIfItWereMissing)
{
    const std::string whole = test::readFile(makeMedium(L"whole") + L"\\Media_db.db");
    const struct {
        const char* name;
        std::function<void(const std::wstring&)> leave;
    } cases[] = {
        {"empty", [](const std::wstring& file) { test::writeFile(file, ""); }},
        {"no tables of its own", [](const std::wstring& file) { RawDatabase{file}("CREATE TABLE other (x)"); }},
        {"cut in its header", [&](const std::wstring& file) { test::writeFile(file, whole.substr(0, 60)); }},
        {"cut after its first page", [&](const std::wstring& file) { test::writeFile(file, whole.substr(0, 5000)); }},
    };
    const std::wstring first = makeMedium(L"A");
    const std::wstring second = makeMedium(L"B");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::removeDatabases();
        test::makeFolder(test::databasePath(L""));
        c.leave(path);

        EXPECT_EQ(removeStaleSuites(), NotFound);
        EXPECT_EQ(mergeMediaDatabase(first), Success);
        EXPECT_EQ(mergeMediaDatabase(second), Success);
        EXPECT_THAT(suites(), UnorderedElementsAre("A", "B"));
        EXPECT_EQ(removeStaleSuites(), Success);
    }
}

TEST_F(MediaDatabase, ASharedFileIsKnownByItsTablesInAnyLetterCase)
{
    shared("CREATE TABLE SUITES (ProductID PRIMARY KEY, group_name, group_family, display_name);"
           "CREATE TABLE suitepayloads (ProductID, PayloadID, PRIMARY KEY (ProductID, PayloadID));"
           "CREATE TABLE PAYLOADS (PayloadID PRIMARY KEY, payload_family, payload_name, payload_version, payload_type);"
           "CREATE TABLE branding (ProductID, resource_type, resource_data, PRIMARY KEY (ProductID, resource_type));"
           "CREATE TABLE PayLoadData (PayloadID, domain, key, value, PRIMARY KEY (PayloadID, domain, key));"
           "CREATE TABLE DEPENDENCYDATA (PayloadID, PayloadIDb, type, product_family, product_name, version);"
           "CREATE TABLE eula_files (productID, langCode, eula, PRIMARY KEY (productID, langCode));"
           "INSERT INTO SUITES VALUES ('theirs', 'group', 'family', 'Theirs')");

    EXPECT_EQ(mergeMediaDatabase(makeMedium(L"A")), Success);
    EXPECT_THAT(suites(), UnorderedElementsAre("theirs", "A"));
    EXPECT_EQ(removeStaleSuites(), Success);
}

TEST_F(MediaDatabase, ATableNameIsNeverReadAsSql)
{
    const wchar_t* table = LR"(CREATE TABLE "x""; DROP TABLE Suites; --" (a);)";
    mergeMediaDatabase(makeMedium(L"A", table));
    EXPECT_EQ(
        mergeMediaDatabase(makeMedium(L"B", concat(table, LR"(INSERT INTO "x""; DROP TABLE Suites; --" VALUES (1))"))),
        Success);
    EXPECT_THAT(shared(R"(SELECT * FROM "x""; DROP TABLE Suites; --")"), ElementsAre("1"));
}

TEST_F(MediaDatabase, AMergeThatDoesNotTakePlaceSaysSoAndAddsNothing)
{
    mergeMediaDatabase(makeMedium(L"A"));
    const std::wstring medium = makeMedium(L"B");
    EXPECT_EQ(mergeMediaDatabase(medium, [](double) { return true; }), Cancelled);
    EXPECT_EQ(mergeMediaDatabase(medium, [](double percent) { return percent > 50; }), Cancelled);
    {
        const RawDatabase reader(path);
        reader("BEGIN; SELECT * FROM Suites");
        EXPECT_EQ(mergeMediaDatabase(medium), Busy);
    }
    {
        const test::UnknownCommonFiles unknown;
        EXPECT_EQ(mergeMediaDatabase(medium), Failure);
    }
    EXPECT_THAT(suites(), ElementsAre("A"));
}

TEST_F(MediaDatabase, CleaningKeepsWhatARegisteredPayloadNeeds)
{
    EXPECT_EQ(removeStaleSuites(), NotFound);
    mergeMediaDatabase(makeMedium(L"live", L"INSERT INTO Payloads VALUES ('loose', '', '', '', '')"));
    mergeMediaDatabase(makeMedium(L"lent", L"INSERT INTO SuitePayloads VALUES ('live', 'lent.p')"));
    mergeMediaDatabase(makeMedium(L"own"));
    mergeMediaDatabase(makeMedium(L"stale"));
    registerPayloads({"live", "own.p"});

    EXPECT_EQ(removeStaleSuites(), Success);
    EXPECT_THAT(suites(), ElementsAre("live"));
    EXPECT_THAT(payloads(), UnorderedElementsAre("live.p", "loose", "lent.p", "own.p"));
    EXPECT_THAT(shared("SELECT PayloadID FROM DependencyData"), UnorderedElementsAre("live.p", "lent.p", "own.p"));
    EXPECT_THAT(shared("SELECT eula_hash FROM EULA_Version"),
                UnorderedElementsAre("live.hash", "lent.hash", "own.hash"));

    shared("INSERT INTO EULA_Content VALUES ('unused', '')");
    EXPECT_EQ(removeStaleSuites(), Success);
    EXPECT_THAT(shared("SELECT * FROM EULA_Content WHERE eula_hash = 'unused'"), IsEmpty());
}

TEST_F(MediaDatabase, WithoutAPayloadDatabaseOnlyTheSuitesStay)
{
    mergeMediaDatabase(makeMedium(L"A"));
    EXPECT_EQ(removeStaleSuites(), Success);
    EXPECT_THAT(suites(), ElementsAre("A"));
    EXPECT_THAT(payloads(), IsEmpty());
    EXPECT_FALSE(test::exists(pdbPath));
}

TEST_F(MediaDatabase, CleaningDeletesNothingWhenADatabaseCannotAnswer)
{
    const struct {
        const std::wstring& database;
        const char* flaw;
        LegacyDbStatus status;
    } cases[] = {
        {pdbPath, "BEGIN EXCLUSIVE", Busy},
        {pdbPath, "DROP TABLE payloads", Other},
        {pdbPath, "UPDATE vusk_meta SET value = 2", SchemaTooNew},
        {pdbPath, "DELETE FROM vusk_meta WHERE key <> 'schema_version'", NotFound},
        {path, "CREATE TRIGGER late BEFORE DELETE ON Suites BEGIN SELECT RAISE(ABORT, 'no'); END", Constraint},
    };
    const std::wstring medium = makeMedium(L"A");
    for (const auto& c : cases) {
        test::removeDatabases();
        mergeMediaDatabase(medium);
        registerPayloads({});
        const RawDatabase other(c.database);
        other(c.flaw);

        EXPECT_EQ(removeStaleSuites(), c.status) << c.flaw;
        EXPECT_THAT(suites(), ElementsAre("A")) << c.flaw;
        EXPECT_THAT(payloads(), ElementsAre("A.p")) << c.flaw;
    }
}

} // namespace
