#include "catalogue/coexistence/TovuPayload.h"
#include "catalogue/metadata/PackageInfo.h"
#include "catalogue/metadata/ProductInfo.h"
#include "catalogue/product/ApplicationManager.h"
#include "core/xml/XMLParser.h"
#include "db/legacy/MediaDatabase.h"
#include "db/legacy/PDBHelper.h"
#include "support/DatabaseTest.h"
#include "support/Recorder.h"

namespace {

using testing::SizeIs;
using testing::StartsWith;

struct NoProgress final : ProgressSink {
    void postMessage(ProgressMessage) override {}
};

/// The product XYZ 1.0, whose package stands in for the older installer's payload ABC.
class Coexistence : public DatabaseTest {
protected:
    Coexistence()
    {
        test::removeTree(maker);
        product.setProperties({{L"sapCode", L"XYZ"}, {L"BaseVersion", L"1.0"}, {L"Name", L"Bob's App"}});
        package.setProperty(L"TovuCoexistenceCode", L"ABC");
        engine.installAt(setupPath);
    }

    /// A suite with one payload, "ABC".
    static void writeMedium(const std::wstring& folder)
    {
        openMediaDatabaseAt(test::makeFolder(folder), SchemaHandling::AsFound).value->applySchemaStep(kMediaSchema, 1);
        RawDatabase(folder + L"\\Media_db.db")("INSERT INTO Suites VALUES ('suite', '', '', '');"
                                               "INSERT INTO Payloads VALUES ('ABC', '', '', '', '');"
                                               "INSERT INTO SuitePayloads VALUES ('suite', 'ABC')");
    }

    void install()
    {
        writeMedium(maker + L"\\Installers\\TovuCoExist\\ABC");
        package.registerInTovuPdb();
    }

    std::vector<std::string> pdb(const std::string& sql) const { return RawDatabase(pdbPath)(sql); }
    std::vector<std::string> mediaPayloads() const { return RawDatabase(mediaPath)("SELECT PayloadID FROM Payloads"); }

    const std::wstring maker = test::makerCommonFolder();
    const std::wstring setupPath = maker + L"\\Yova\\Drelo\\Harnow\\Setup.exe";
    const std::wstring pdbPath = test::databasePath(L"pdb.db");
    const std::wstring mediaPath = test::databasePath(L"Media_db.db");
    test::Recorder engine;

    NoProgress progress;
    RunState state;
    ApplicationManager manager{{}, progress, state};
    ProductInfo product{manager};
    PackageInfo package{product};
};

TEST_F(Coexistence, AnInstallRegistersTheProductAndAnUninstallLeavesNothing)
{
    install();
    EXPECT_THAT(pdb("SELECT PayloadID, productFamily, productName, version, signature, installState FROM payloads;"
                    "SELECT * FROM dependencies"),
                ElementsAre("XYZ1.0|Quellgrove|Bob's App|1.0||2", "XYZ1.0|ABC|3"));
    EXPECT_THAT(mediaPayloads(), ElementsAre("ABC"));

    EXPECT_FALSE(package.releaseTovuRegistration());
    package.cleanupTovuPayload();
    EXPECT_THAT(pdb("SELECT * FROM payloads; SELECT * FROM dependencies"), IsEmpty());
    EXPECT_THAT(mediaPayloads(), IsEmpty());
    EXPECT_THAT(engine.calls(), IsEmpty());
    EXPECT_THAT(log.lines(), testing::Each(testing::Field(&test::LogLine::level, testing::Lt(LogLevel::Warn))));
}

TEST_F(Coexistence, TheProductStaysRegisteredForItsOtherPackages)
{
    PackageInfo second(product);
    second.setProperty(L"TovuCoexistenceCode", L"DEF");
    install();
    second.registerInTovuPdb();
    EXPECT_TRUE(log.has(L"Error in merging media db 8"));

    EXPECT_FALSE(package.releaseTovuRegistration());
    EXPECT_THAT(pdb("SELECT PayloadID FROM payloads; SELECT * FROM dependencies"),
                ElementsAre("XYZ1.0", "XYZ1.0|DEF|3"));

    pdb("ALTER TABLE dependencies RENAME COLUMN type TO unreadable");
    EXPECT_TRUE(package.releaseTovuRegistration());
    EXPECT_THAT(pdb("SELECT PayloadID FROM payloads"), ElementsAre("XYZ1.0"));
}

TEST_F(Coexistence, OnlyInstalledDependantsKeepThePayload)
{
    install();
    pdb("INSERT INTO payloads (PayloadID) VALUES ('theirs'); INSERT INTO dependencies VALUES ('theirs', 'ABC', 0)");

    const struct {
        int type, state;
        bool keeps;
    } cases[] = {{3, 2, true}, {4, 1, true}, {5, 2, true}, {3, 0, false}, {2, 2, false}, {6, 2, false}};
    for (const auto& c : cases) {
        pdb("UPDATE dependencies SET type = " + std::to_string(c.type) + " WHERE PayloadID = 'theirs';" +
            "UPDATE payloads SET installState = " + std::to_string(c.state));
        EXPECT_EQ(package.releaseTovuRegistration(), c.keeps) << "type " << c.type << ", state " << c.state;
    }
}

TEST_F(Coexistence, NothingIsRemovedWhileOthersNeedItOrThatCannotBeTold)
{
    for (const char* obstacle :
         {"UPDATE payloads SET installState = 2", "BEGIN EXCLUSIVE", "UPDATE vusk_meta SET value = 9",
          "ALTER TABLE payloads RENAME COLUMN installState TO unreadable"}) {
        test::removeDatabases();
        test::removeTree(maker + L"\\Installers");
        install();
        const RawDatabase other(pdbPath);
        other("INSERT INTO payloads (PayloadID, installState) VALUES ('ABC', 2), ('theirs', 0);"
              "INSERT INTO dependencies VALUES ('theirs', 'ABC', 4)");
        other(obstacle);

        EXPECT_TRUE(package.releaseTovuRegistration()) << obstacle;
        package.cleanupTovuPayload();
        EXPECT_THAT(engine.calls(), IsEmpty()) << obstacle;
        EXPECT_THAT(mediaPayloads(), SizeIs(1)) << obstacle;
    }

    test::removeTree(pdbPath);
    PDBHelper missing(LegacyOpenMode::ReadOnly);
    EXPECT_FALSE(package.isRefCountedInTovu(missing));
}

TEST_F(Coexistence, APayloadThatTheOlderInstallerInstalledTooIsRemovedByIt)
{
    install();
    pdb("INSERT INTO payloads (PayloadID, installState) VALUES ('ABC', 2)");
    test::removeTree(mediaPath);

    EXPECT_FALSE(package.releaseTovuRegistration());
    package.cleanupTovuPayload();
    EXPECT_THAT(mediaPayloads(), ElementsAre("ABC"));
    EXPECT_THAT(engine.calls(), SizeIs(1));
    EXPECT_TRUE(log.has(L"Successfully uninstalled Tovu payload using DE. Tovu Code:ABC"));
}

TEST_F(Coexistence, ACodeCannotLeadToAnotherMediaDatabase)
{
    test::makeFolder(maker + L"\\Installers\\TovuCoExist");
    writeMedium(maker + L"\\Installers");
    writeMedium(maker + L"\\Installers\\Foreign");
    for (const wchar_t* code : {L"..", L"..\\Foreign", L"../Foreign"}) {
        package.setProperty(L"TovuCoexistenceCode", code);
        package.registerInTovuPdb();
    }
    EXPECT_FALSE(test::exists(mediaPath));
    EXPECT_TRUE(log.has(L"Error in merging media db 8"));
}

TEST_F(Coexistence, TheOlderEngineGetsADeploymentFileThatIsRemovedAfterwards)
{
    const std::wstring code = L"{A<B&\"\u00c7}";
    EXPECT_TRUE(FelkoHelperUtils::uninstallTovuPayload(code));

    const test::RecordedCall call = engine.calls().at(0);
    ASSERT_THAT(call.files, SizeIs(1));
    const auto& [file, content] = *call.files.begin();
    const std::wstring folder = file.substr(0, file.rfind(L'\\'));
    EXPECT_THAT(call.arguments, ElementsAre(L"--deploymentFile=" + folder + L"\\deploy.xml", L"--mode=silent",
                                            L"--analyticsFilePath=" + folder + L"\\analytics.txt"));
    EXPECT_FALSE(test::exists(folder));

    XMLParser xml;
    EXPECT_THAT(content, StartsWith("<"));
    ASSERT_TRUE(xml.initWithXMLString(fromUTF8String(content)));
    EXPECT_EQ(xml.stringValueForXQuery(L"/Deployment/Properties/Property[@name='mediaSignature']"), code);
    EXPECT_EQ(xml.getNodeForXQuery(L"/Deployment/Payloads/Payload[Action='remove']").attribute(L"zervaCode"), code);
}

TEST_F(Coexistence, AnOlderEngineThatFailsOrCannotBeFoundIsOnlyLogged)
{
    engine.behave({.exitCode = 7, .writeToArgument = L"--analyticsFilePath=", .content = "one\ntwo"});
    EXPECT_FALSE(FelkoHelperUtils::uninstallTovuPayload(L"ABC"));
    EXPECT_TRUE(log.has(L"DE Setup Failed. Return Code: 7"));
    EXPECT_TRUE(log.has(L"Analytics Data: one\ntwo"));

    test::removeTree(setupPath);
    EXPECT_FALSE(FelkoHelperUtils::uninstallTovuPayload(L"ABC"));
    EXPECT_TRUE(log.has(L"Failed to launch process at path: " + setupPath + L"."));

    // Where nothing can be made, there is no deployment file for it either.
    engine.installAt(setupPath);
    wchar_t temporaryFolder[MAX_PATH]{};
    GetEnvironmentVariableW(L"TMP", temporaryFolder, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", test::writeFile(L"C:\\NotAFolder").c_str());
    const std::size_t earlierLines = log.lines().size();
    const bool removed = FelkoHelperUtils::uninstallTovuPayload(L"ABC");
    SetEnvironmentVariableW(L"TMP", temporaryFolder);
    EXPECT_FALSE(removed);
    EXPECT_THAT(std::span<const test::LogLine>(log.lines()).subspan(earlierLines),
                testing::Contains(
                    testing::Field(&test::LogLine::text, L"Failed to launch process at path: " + setupPath + L".")));

    // The tests run in the root of drive C:, where an incomplete path would lead.
    engine.installAt(L"C:\\Harnow\\Setup.exe");
    const test::UnknownCommonFiles unknown;
    EXPECT_FALSE(FelkoHelperUtils::uninstallTovuPayload(L"ABC"));
    EXPECT_THAT(engine.calls(), SizeIs(1));
}

} // namespace
