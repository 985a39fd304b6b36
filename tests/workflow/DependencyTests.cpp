/*
 * Tests how products that come as dependencies of others are installed, kept, updated and removed.
 * A test attaches them to the main product's driver with dependency(), runs the request, and then
 * looks at the recorded products, the files or the reference table. The three products of the
 * fixture are plain values: a test changes them first, since onMedia() and online() are given them
 * as they are at that moment.
 */
#include "WorkflowTest.h"

namespace {

Product makeProduct(const std::wstring& code, const std::wstring& version = L"1.0")
{
    Product product(code, version);
    // The package is named after the code, LIBCore for LIB, and its one file holds the version, so
    // installed versions differ in content.
    product.package(code + L"Core").file(L"version.txt", toUTF8String(version));
    return product;
}

class Dependencies : public WorkflowTest {
protected:
    Product editor = makeProduct(L"EDIT");
    Product viewer = makeProduct(L"VIEW");
    Product library = makeProduct(L"LIB", L"1.5");
};

TEST_F(Dependencies, ASharedOneGoesWithItsLastUser)
{
    ASSERT_EQ(install(onMedia(editor).dependency(onMedia(library))), "completed");
    ASSERT_EQ(install(online(viewer).dependency(online(library))), "completed");
    // The library is already there from the first installation, so its archive is not even
    // requested from the server.
    EXPECT_THAT(server.requests({.path = "/LIB/1.5/win64/LIBCore.zip"}), IsEmpty());

    // Two products still use the library, so it cannot be removed by itself; after the editor has
    // gone, the viewer alone keeps it.
    EXPECT_EQ(uninstall(library), "failed 130");
    EXPECT_EQ(uninstall(editor), "completed");
    EXPECT_THAT(recordedProducts(), ElementsAre("LIB|1.5", "VIEW|1.0"));

    // Named and referenced, it is still removed only once.
    EXPECT_EQ(run(WorkflowType::Uninstall, Driver(viewer).dependency(Driver(library))).outcome(), "completed");
    // One task is the viewer and the other the library. A third would mean that the library was
    // counted twice.
    EXPECT_TRUE(log.has(L"All 2 tasks completed."));
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Dependencies, OneThatOnlyAnotherProductUsesStaysEvenWhenNamed)
{
    ASSERT_EQ(install(onMedia(editor)), "completed");
    ASSERT_EQ(install(onMedia(viewer).dependency(onMedia(library))), "completed");

    // The editor was installed without the library, so naming it here gives no right to remove
    // what the viewer depends on.
    EXPECT_EQ(run(WorkflowType::Uninstall, Driver(editor).dependency(Driver(library))).outcome(), "completed");
    EXPECT_THAT(recordedProducts(), ElementsAre("LIB|1.5", "VIEW|1.0"));
}

TEST_F(Dependencies, OneThatStandsAloneStaysAndAUserThatIsGoneDoesNotCount)
{
    // This has to be set before the media is written. It makes the library stay when the editor,
    // its only user, is uninstalled.
    library.set(L"isSelfReference", L"true");
    ASSERT_EQ(install(onMedia(editor).dependency(onMedia(library))), "completed");
    ASSERT_EQ(uninstall(editor), "completed");
    EXPECT_THAT(recordedProducts(), ElementsAre("LIB|1.5"));

    ASSERT_EQ(install(onMedia(viewer).dependency(onMedia(library))), "completed");
    // The viewer is deleted behind the installer's back and remains on record. With its folder
    // gone its reference no longer counts, and the library can be removed instead of failing with
    // 130.
    test::removeTree(folderOf(viewer));
    EXPECT_EQ(uninstall(library), "completed");
    EXPECT_THAT(filesOf(library), IsEmpty());
}

TEST_F(Dependencies, TheyAreInstalledFirstAndRemovedLast)
{
    const test::Recorder program;
    // Both products run the same recorder on installation and on removal, each with its own code
    // as the argument. The list of calls therefore shows the order across products.
    for (Product* product : {&editor, &library}) {
        const std::wstring code = product->get(L"SAPCode");
        const std::wstring call =
            concat(L"<Path>", program.path(), L"</Path><Arguments><Argument>", code, L"</Argument></Arguments>");
        product->package(code + L"Core")
            .commands(concat(L"<RunProgram><InstallCommand>", call, L"</InstallCommand>", L"<UninstallCommand>", call,
                             L"</UninstallCommand></RunProgram>"));
    }

    ASSERT_EQ(install(onMedia(editor).dependency(onMedia(library))), "completed");
    ASSERT_EQ(uninstall(editor), "completed");

    std::vector<std::wstring> order;
    for (const test::RecordedCall& call : program.calls())
        order.push_back(call.arguments.at(0));
    EXPECT_THAT(order, ElementsAre(L"LIB", L"EDIT", L"EDIT", L"LIB"));
}

TEST_F(Dependencies, AnInstalledOneIsTouchedOnlyForSomethingNew)
{
    // Version 1.5, build 1.5, in en_US is installed each time. An older or equal version or build
    // changes nothing; a newer build or another language does. 1.10 is newer than 1.5, because the
    // parts compare as numbers and not as text.
    const struct {
        const wchar_t* version;
        const wchar_t* build;
        const wchar_t* language;
        bool isInstalledAgain;
    } cases[] = {
        {L"1.4", L"1.4", L"en_US", false},  {L"1.5", L"1.5", L"en_US", false},  {L"1.5", L"1.4.9", L"en_US", false},
        {L"1.5", L"1.5.1", L"en_US", true}, {L"1.10", L"1.10", L"en_US", true}, {L"1.5", L"1.5", L"fr_FR", true},
    };

    for (const auto& request : cases) {
        SCOPED_TRACE(toUTF8String(concat(request.version, L" ", request.build, L" ", request.language)));
        wipeMachine();
        ASSERT_EQ(install(onMedia(library)), "completed");
        Product wanted = makeProduct(L"LIB", request.version);
        // The marker exists only in the wanted product. Both have the code LIB and so the same
        // folder, which is why looking into the library's folder tells whether the wanted one was
        // installed.
        wanted.set(L"ProductVersion", request.build).package(L"Marker").file(L"marker.txt");

        ASSERT_EQ(install(onMedia(editor).setting(L"InstallLanguage", request.language).dependency(onMedia(wanted))),
                  "completed");

        EXPECT_EQ(filesOf(library).contains(L"marker.txt"), request.isInstalledAgain);
        // The reference reads 1.0 in all six cases, though no version or build of LIB here is
        // that. 1.0 is the base version that a Product starts with.
        EXPECT_THAT(
            test::RawDatabase()("SELECT SAPCode, ProductVersion, ReferencingSAPCode FROM product_reference_info"),
            ElementsAre("LIB|1.0|EDIT"));
    }
}

TEST_F(Dependencies, AnUpdateRemovesOneThatItNoLongerNeedsUnlessAnotherProductDoes)
{
    const Product fonts = makeProduct(L"FONT");
    ASSERT_EQ(install(onMedia(editor).dependency(onMedia(library)).dependency(onMedia(fonts))), "completed");
    ASSERT_EQ(install(onMedia(viewer).dependency(onMedia(fonts))), "completed");

    // The new version is requested without dependencies. The library had no other user and goes,
    // while the fonts stay for the viewer.
    ASSERT_EQ(update(onMedia(makeProduct(L"EDIT", L"2.0"))), "completed");
    EXPECT_THAT(recordedProducts(), ElementsAre("EDIT|2.0", "FONT|1.0", "VIEW|1.0"));
    EXPECT_THAT(filesOf(library), IsEmpty());
}

TEST_F(Dependencies, AProductWithoutPackagesStillHoldsOnToThem)
{
    ASSERT_EQ(install(onMedia(library)), "completed");
    // The condition names arm64, so on another architecture the editor's only package does not
    // apply. The installation then ends with 130, yet the reference to the library is kept and
    // blocks its removal.
    editor.package(L"EDITCore").set(L"Condition", L"[OSArchitecture]==arm64");

    EXPECT_EQ(install(onMedia(editor).dependency(onMedia(library))), "failed 130");
    EXPECT_EQ(uninstall(library), "failed 130");
}

TEST_F(Dependencies, ASoftOneMayFail)
{
    editor.merge(R"({"SoftDependencies": {"Dependency": [{"SAPCode": "LIB"}]}})");
    library.package(L"LIBCore").commands(failingCommand());
    // Added after LIBCore, this package has the higher sequence number, so its file would appear
    // only if the installation went on after the failure.
    library.package(L"Later").file(L"later.txt");

    EXPECT_EQ(install(onMedia(editor).dependency(onMedia(library))), "completed");

    EXPECT_THAT(recordedProducts(), ElementsAre("EDIT|1.0"));
    EXPECT_THAT(test::RawDatabase()("SELECT * FROM product_reference_info"), IsEmpty());
    EXPECT_FALSE(filesOf(library).contains(L"later.txt"));
    EXPECT_THAT(progress.events().at(0),
                AllOf(testing::StartsWith(L"<eventAttributes><jv.softdependency.error_code>183</"),
                      HasSubstr(L"<jv.softdependency.package>(Name: LIBCore Version: 1.5)</jv.softdependency.package>"
                                L"<jv.softdependency.sapCode>LIB</jv.softdependency.sapCode>")));

    // The same rule for a failure in the download: the server answers 404 for the archive, and the
    // event reports 125 in place of the command's 183.
    const Driver withoutArchive = online(editor).dependency(online(library));
    wipeMachine();
    server.fail({.path = "/LIB/1.5/win64/LIBCore.zip"}, 404);
    EXPECT_EQ(install(withoutArchive), "completed");
    EXPECT_THAT(progress.events().at(0), HasSubstr(L"error_code>125<"));
}

TEST_F(Dependencies, ButNotItsSignatureCheckAndAHardOneNever)
{
    editor.sign();
    library.package(L"LIBCore").commands(failingCommand());
    EXPECT_EQ(install(onMedia(editor).dependency(onMedia(library))), "failed 183");

    editor.merge(R"({"SoftDependencies": {"Dependency": [{"SAPCode": "LIB"}]}})");
    // A signature that is set wins over the one worked out. The editor is signed properly, so only
    // the library can fail the check. Its command would still fail with 183; getting 162 shows
    // that the signature is checked before.
    library.package(L"LIBCore").set(L"PackageValidation", L"AAAA");
    EXPECT_EQ(install(onMedia(editor).dependency(onMedia(library)).setting(L"verifyZips", L"true")), "failed 162");
    EXPECT_THAT(recordedProducts(), IsEmpty());
}

TEST_F(Dependencies, AProductThatInstallsByItselfIsNotDowngraded)
{
    // The installed build is 1.5.2. Version 1.4 is older, and so is build 1.5.1 of the same
    // version; both are refused, while 1.10 is accepted as newer.
    library.set(L"autoInstall", L"true").set(L"ProductVersion", L"1.5.2");
    ASSERT_EQ(install(onMedia(library)), "completed");

    EXPECT_EQ(update(onMedia(makeProduct(L"LIB", L"1.4"))), "failed 130");
    EXPECT_EQ(update(onMedia(makeProduct(L"LIB", L"1.5").set(L"ProductVersion", L"1.5.1"))), "failed 130");
    EXPECT_EQ(update(onMedia(makeProduct(L"LIB", L"1.10"))), "completed");
}

} // namespace
