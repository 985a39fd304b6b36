#include "db/legacy/LegacySchemas.h"

namespace {

constexpr std::string_view kPayloadStep1[] = {
    "CREATE TABLE vusk_meta (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))",

    "CREATE TABLE payloads (PayloadID TEXT NOT NULL, productFamily TEXT, productName TEXT, version TEXT, "
    "signature TEXT, installState INT NOT NULL DEFAULT 0, installTime INT, PRIMARY KEY (PayloadID))",

    // There is no table dependency_types. That does no harm as long as foreign keys stay off.
    "CREATE TABLE dependencies (PayloadID TEXT NOT NULL REFERENCES payloads(PayloadID) ON DELETE CASCADE, "
    "PayloadIDb TEXT NOT NULL, type INTEGER NOT NULL REFERENCES dependency_types(type), "
    "PRIMARY KEY (PayloadID, PayloadIDb))",

    "CREATE TABLE dependency_type (type INTEGER NOT NULL, description TEXT NOT NULL, PRIMARY KEY (type))",

    "CREATE TABLE payload_data (PayloadID TEXT NOT NULL REFERENCES payloads (PayloadID), domain TEXT NOT NULL, "
    "key TEXT NOT NULL, value TEXT, PRIMARY KEY (PayloadID, domain, key))",

    "CREATE TABLE upgraded_payloads (payloadIDOriginal TEXT NOT NULL, "
    "payloadIDUpgraded TEXT NOT NULL REFERENCES payloads (PayloadID), "
    "PRIMARY KEY (payloadIDOriginal, payloadIDUpgraded))",

    "CREATE TABLE user_actions (product_id TEXT NOT NULL, actor TEXT, time_action TEXT NOT NULL)",

    "CREATE TRIGGER ctd_payloads BEFORE DELETE ON payloads FOR EACH ROW BEGIN "
    "DELETE FROM dependencies WHERE PayloadID = OLD.PayloadID; "
    "DELETE FROM payload_data WHERE PayloadID = OLD.PayloadID; END",

    "CREATE TRIGGER cti_dependencies BEFORE INSERT ON dependencies FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'cti_dependencies: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER ctu_dependencies BEFORE UPDATE ON dependencies FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'ctu_dependencies: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER cti_payload_data BEFORE INSERT ON payload_data FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'cti_payload_data: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER ctu_payload_data BEFORE UPDATE ON payload_data FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'ctu_payload_data: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID); END",

    "INSERT INTO vusk_meta VALUES ('schema_version', 1), ('schema_compatibility_version', 1)",

    "INSERT INTO dependency_type VALUES (0, 'Conflicts'), (1, 'Upgrades'), (2, 'Requires'), (3, 'Required'), "
    "(4, 'Critical'), (5, 'Recommended'), (6, 'loadPatch'), (7, 'loadLangPack')",
};

constexpr std::string_view kMediaStep1[] = {
    "CREATE TABLE Suites (ProductID TEXT NOT NULL, group_name TEXT NOT NULL, group_family TEXT NOT NULL, "
    "display_name TEXT NOT NULL, PRIMARY KEY (ProductID))",

    "CREATE TABLE SuitePayloads (ProductID TEXT NOT NULL REFERENCES Suites (ProductID), "
    "PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID), PRIMARY KEY (ProductID, PayloadID))",

    "CREATE TABLE Payloads (PayloadID TEXT NOT NULL, payload_family TEXT NOT NULL, payload_name TEXT NOT NULL, "
    "payload_version TEXT NOT NULL, payload_type TEXT NOT NULL, PRIMARY KEY (PayloadID))",

    "CREATE TABLE Branding (ProductID TEXT NOT NULL REFERENCES Suites (ProductID), resource_type TEXT NOT NULL, "
    "resource_data TEXT NOT NULL, PRIMARY KEY (ProductID, resource_type))",

    "CREATE TABLE PayloadData (PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID), domain TEXT NOT NULL, "
    "key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (PayloadID, domain, key))",

    "CREATE TABLE DependencyData (PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID), PayloadIDb TEXT, "
    "type TEXT NOT NULL, product_family TEXT, product_name TEXT, version TEXT, "
    "PRIMARY KEY (PayloadID, PayloadIDb, type, product_family, product_name, version))",

    "CREATE TABLE EULA_Files (productID TEXT NOT NULL, langCode TEXT NOT NULL, eula TEXT NOT NULL, "
    "PRIMARY KEY (productID, langCode))",

    "CREATE TRIGGER ctd_Suites BEFORE DELETE ON Suites FOR EACH ROW BEGIN "
    "DELETE FROM SuitePayloads WHERE ProductID = OLD.ProductID; END",

    "CREATE TRIGGER ctd_Payloads BEFORE DELETE ON Payloads FOR EACH ROW BEGIN "
    "DELETE FROM DependencyData WHERE PayloadID = OLD.PayloadID; "
    "DELETE FROM PayloadData WHERE PayloadID = OLD.PayloadID; "
    "DELETE FROM Branding WHERE ProductID = OLD.PayloadID; "
    "DELETE FROM EULA_Files WHERE ProductID = OLD.PayloadID; "
    "DELETE FROM SuitePayloads WHERE PayloadID = OLD.PayloadID; END",

    "CREATE TRIGGER cti_PayloadData BEFORE INSERT ON PayloadData FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'cti_PayloadData: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER ctu_PayloadData BEFORE UPDATE ON PayloadData FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'ctu_PayloadData: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER cti_DependencyData BEFORE INSERT ON DependencyData FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'cti_DependencyData: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID); END",

    "CREATE TRIGGER ctu_DependencyData BEFORE UPDATE ON DependencyData FOR EACH ROW BEGIN "
    "SELECT RAISE(ABORT, 'ctu_DependencyData: PayloadID is invalid.') "
    "WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID); END",
};

constexpr std::string_view kMediaStep2[] = {
    "CREATE TABLE IF NOT EXISTS vusk_meta (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))",

    "CREATE TABLE IF NOT EXISTS EULA_Ref (productID TEXT NOT NULL, langCode TEXT NOT NULL, eula_hash TEXT NOT NULL, "
    "PRIMARY KEY (productID, langCode))",

    "CREATE TABLE IF NOT EXISTS EULA_Content (eula_hash TEXT NOT NULL, Content TEXT NOT NULL, PRIMARY KEY (eula_hash))",

    "CREATE TRIGGER IF NOT EXISTS ctd_Payloads_v2 BEFORE DELETE ON Payloads FOR EACH ROW BEGIN "
    "DELETE FROM EULA_Ref WHERE ProductID = OLD.PayloadID; END",

    "CREATE TRIGGER IF NOT EXISTS ctd_eula_content AFTER DELETE ON EULA_Ref BEGIN "
    "DELETE FROM EULA_Content WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Ref); END",

    "INSERT OR REPLACE INTO vusk_meta VALUES ('schema_version', 2), ('schema_compatibility_version', 1)",
};

constexpr std::string_view kMediaStep3[] = {
    "CREATE TABLE IF NOT EXISTS EULA_Version (eula_hash TEXT NOT NULL, Version TEXT NOT NULL, Reserved TEXT, "
    "PRIMARY KEY (eula_hash))",

    "CREATE TRIGGER IF NOT EXISTS ctd_eula_version AFTER DELETE ON EULA_Content BEGIN "
    "DELETE FROM EULA_Version WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Content); END",

    "INSERT OR REPLACE INTO vusk_meta VALUES ('schema_version', 3), ('schema_compatibility_version', 1)",
};

constexpr LegacySchema::Step kPayloadSteps[] = {kPayloadStep1};
constexpr LegacySchema::Step kMediaSteps[] = {kMediaStep1, kMediaStep2, kMediaStep3};

} // namespace

constinit const LegacySchema kPayloadSchema{kPayloadSteps, 0};
constinit const LegacySchema kMediaSchema{kMediaSteps, 1};
