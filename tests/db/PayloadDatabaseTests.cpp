#include "db/legacy/LegacyFiles.h"
#include "db/legacy/PayloadDatabase.h"
#include "support/DatabaseTest.h"

#include <sddl.h>

namespace {

using enum LegacyDbStatus;
using enum LegacyOpenMode;

class PayloadDatabase : public DatabaseTest {
protected:
    static LegacyDbHandle open() { return openPayloadDatabase(ReadWrite).value; }
    std::vector<std::string> raw(const std::string& sql) const { return RawDatabase(path)(sql); }

    const std::wstring path = test::databasePath(L"pdb.db");
};

TEST_F(PayloadDatabase, IsCreatedOnlyByAWriter)
{
    EXPECT_EQ(openExistingPayloadDatabase(ReadWrite).status, NotFound);
    EXPECT_EQ(openPayloadDatabase(ReadOnly).status, AccessDenied);
    EXPECT_FALSE(test::exists(path));

    ASSERT_TRUE(open());
    EXPECT_THAT(raw("SELECT name FROM sqlite_master WHERE sql NOT NULL"),
                ElementsAre("vusk_meta", "payloads", "dependencies", "dependency_type", "payload_data",
                            "upgraded_payloads", "user_actions", "ctd_payloads", "cti_dependencies", "ctu_dependencies",
                            "cti_payload_data", "ctu_payload_data"));
    EXPECT_THAT(raw("SELECT * FROM vusk_meta; SELECT * FROM dependency_type"),
                ElementsAre("schema_version|1", "schema_compatibility_version|1", "0|Conflicts", "1|Upgrades",
                            "2|Requires", "3|Required", "4|Critical", "5|Recommended", "6|loadPatch",
                            "7|loadLangPack"));
}

TEST_F(PayloadDatabase, OpensByItsRecordedVersions)
{
    const std::pair<const char*, LegacyDbStatus> cases[] = {
        {"DROP TABLE vusk_meta", Success},
        {"UPDATE vusk_meta SET value = 9 WHERE key = 'schema_version'", Success},
        {"UPDATE vusk_meta SET value = 2", SchemaTooNew},
        {"DELETE FROM vusk_meta WHERE key = 'schema_compatibility_version'", NotFound},
        {"BEGIN EXCLUSIVE", Busy},
    };
    for (const auto& [change, status] : cases) {
        test::removeDatabases();
        open();
        const RawDatabase other(path);
        other(change);
        const auto schema = other("SELECT sql FROM sqlite_master");

        const auto opened = openPayloadDatabase(ReadWrite);
        EXPECT_EQ(opened.status, status) << change;
        EXPECT_EQ(opened.value != nullptr, status == Success) << change;
        EXPECT_EQ(other("SELECT sql FROM sqlite_master"), schema) << change;
    }
}

TEST_F(PayloadDatabase, RefusesAPathThatCannotHoldOne)
{
    const auto openIn = [](const std::wstring& folder) {
        return openLegacyDatabase(folder, L"pdb.db", ReadWrite, &kPayloadSchema).status;
    };
    const std::wstring tooLong = temp / std::wstring(250, L'x');
    EXPECT_EQ(openIn(tooLong), BadArgument);
    EXPECT_FALSE(test::exists(tooLong));
    EXPECT_EQ(openIn(test::writeFile(temp / L"file")), InputOutput);
    test::makeFolder(temp / L"pdb.db");
    EXPECT_EQ(openIn(temp.path()), Failure);
}

TEST_F(PayloadDatabase, ItsFolderIsForAdministratorsToWriteAndEveryoneToRead)
{
    const UniqueLocal<ACL*> list = makeLegacyDatabaseAcl();
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, list.get(), FALSE);
    UniqueLocal<wchar_t*> text;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, text.put(), nullptr));
    EXPECT_STREQ(text.get(), L"D:(A;OICI;GA;;;BA)(A;OICI;GR;;;WD)");
}

TEST_F(PayloadDatabase, WritesWaitForTheCloseWhichReportsAFailedCommit)
{
    LegacyDbHandle pdb = open();
    EXPECT_EQ(addPayload(pdb, {"dropped"}), Success);
    EXPECT_EQ(pdb->rollback(), Success);
    EXPECT_EQ(addPayload(pdb, {"it's", "family", "n\xc3\xa4me", "1.0", "signed"}), Success);
    EXPECT_THAT(raw("SELECT * FROM payloads"), IsEmpty());
    EXPECT_EQ(closeLegacyDatabase(pdb), Success);
    EXPECT_EQ(closeLegacyDatabase(pdb), BadArgument);

    pdb = open();
    EXPECT_EQ(addPayload(pdb, {"blocked"}), Success);
    const RawDatabase reader(path);
    reader("BEGIN; SELECT * FROM payloads");
    EXPECT_EQ(closeLegacyDatabase(pdb), Busy);
    EXPECT_THAT(reader("END; SELECT PayloadID, productFamily, productName, version, signature, installState, "
                       "abs(installTime - strftime('%s')) < 600 FROM payloads"),
                ElementsAre("it's|family|n\xc3\xa4me|1.0|signed|0|1"));
}

TEST_F(PayloadDatabase, DependenciesAreListedFromBothEndsAndRemoved)
{
    using enum DependencyType;
    const LegacyDbHandle pdb = open();
    EXPECT_EQ(addPayloadDependency(pdb, "A", Required, "X"), Constraint);
    addPayload(pdb, {"A"});
    for (const auto& [type, target] :
         {std::pair{Required, "X"}, {Required, "Y"}, {Required, "Z"}, {Requires, "W"}, {Critical, "V"}})
        EXPECT_EQ(addPayloadDependency(pdb, "A", type, target), Success);
    EXPECT_EQ(addPayloadDependency(pdb, "A", DependencyType{8}, "X"), BadArgument);
    EXPECT_EQ(getPayloadDependencies(pdb, "A", Requires).status, BadArgument);

    // Registering again must not run the trigger that deletes a payload's dependencies.
    addPayload(pdb, {"A"});
    EXPECT_THAT(getPayloadDependants(pdb, "X", Required).value, ElementsAre("A"));

    removePayloadDependencies(pdb, "A", Required, "Y");
    EXPECT_THAT(getPayloadDependencies(pdb, "A", Required).value, ElementsAre("X", "Z"));
    removePayloadDependencies(pdb, "A", Required, std::nullopt);
    EXPECT_EQ(getPayloadDependencies(pdb, "A", Required).status, NotFound);
    EXPECT_THAT(getPayloadDependencies(pdb, "A", Critical).value, ElementsAre("V"));
}

TEST_F(PayloadDatabase, AConflictBlocksBothSidesOnlyWhileBothAreRegistered)
{
    const LegacyDbHandle pdb = open();
    addPayload(pdb, {.id = "A", .conflicts = {"B"}});
    EXPECT_EQ(setPayloadInstallState(pdb, "A", PayloadState{1}), BadArgument);
    EXPECT_EQ(setPayloadInstallState(pdb, "A", PayloadState::Installed), Success);
    EXPECT_EQ(getPayloadInstallState(pdb, "A").value, PayloadState::Installed);

    // Registering anew forgets the install, so that a stale registration never looks installed.
    addPayload(pdb, {.id = "A", .conflicts = {"B"}});
    EXPECT_EQ(getPayloadInstallState(pdb, "A").value, PayloadState::NotInstalled);

    addPayload(pdb, {"B"});
    EXPECT_EQ(setPayloadInstallState(pdb, "A", PayloadState::Installed), Conflict);
    EXPECT_EQ(setPayloadInstallState(pdb, "B", PayloadState::Installed), Conflict);
    EXPECT_EQ(setPayloadInstallState(pdb, "A", PayloadState::NotInstalled), Success);
    EXPECT_EQ(getPayloadInstallState(pdb, "A").value, PayloadState::NotInstalled);
}

TEST_F(PayloadDatabase, APayloadTakesThoseThatItUpgradedWithIt)
{
    const LegacyDbHandle pdb = open();
    addPayload(pdb, {"v1"});
    addPayload(pdb, {.id = "v2", .upgrades = {"v1", "unregistered"}});
    addPayload(pdb, {.id = "v3", .upgrades = {"v2"}});
    addPayload(pdb, {.id = "v4", .upgrades = {"v2"}});
    EXPECT_EQ(setPayloadInstallState(pdb, "v2", PayloadState::Installed), Success);
    EXPECT_EQ(removePayload(pdb, "v2"), Success);
    pdb->commit();

    EXPECT_THAT(raw("SELECT * FROM upgraded_payloads"), UnorderedElementsAre("v1|v2", "v2|v3"));
    EXPECT_THAT(raw("SELECT PayloadID FROM payloads"), ElementsAre("v3", "v4"));
    EXPECT_THAT(raw("SELECT PayloadID FROM dependencies"), ElementsAre("v3", "v4"));
}

} // namespace
