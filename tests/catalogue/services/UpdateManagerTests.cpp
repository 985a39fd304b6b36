#include "catalogue/services/ServiceFixture.h"
#include "catalogue/services/UpdateManager.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "support/Databases.h"
#include "support/LibraryFolder.h"

using testing::ElementsAre;
using testing::StartsWith;

namespace {

struct Listing {
    std::string sapCode;
    std::string version;
    std::string build = "1";
    std::vector<std::string> needs;
    std::string platform = "win64";
    std::string baseVersion = "1.0";
};

/// Every product with a dependency names the channel "shared".
std::string catalogueOf(const std::vector<Listing>& listings)
{
    std::string xml = "<channels><channel name='vym'><products>";
    for (const Listing& listing : listings) {
        xml += "<product><name>" + listing.sapCode + " &amp; Co</name><sapCode>" + listing.sapCode +
               "</sapCode><tirskVersion>" + listing.version + "</tirskVersion><baseVersion>" + listing.baseVersion +
               "</baseVersion><platforms><platform id='" + listing.platform + "'><buildVersion>" + listing.build +
               "</buildVersion><buildGuid>guid</buildGuid><dependencies>";
        for (const std::string& need : listing.needs)
            xml += "<dependency><sapCode>" + need + "</sapCode><baseVersion>1.0</baseVersion></dependency>";
        xml += "</dependencies><custom-data>";
        if (!listing.needs.empty())
            xml += "<custom-entry key='dependencyDqxChannel'><value>shared</value></custom-entry>";
        xml += "</custom-data></platform></platforms></product>";
    }
    return xml + "</products></channel></channels>";
}

class UpdateCheck : public test::ServiceFixture {
protected:
    UpdateCheck()
    {
        test::removeDatabases();
        settings.setProperties(
            {{L"dqxProductURL", server.url("/all")}, {L"UpdateDescriptionServiceUrl", server.url("/about")}});
        server.handle("/about", [](const test::Request& request) {
            return test::Answer{.body = "<UpdateDescriptionResponse><UpdateDescription><![CDATA[" + request.query +
                                        "]]></UpdateDescription></UpdateDescriptionResponse>"};
        });
        install(L"EDIT", L"1.2");
    }

    void install(const std::wstring& sapCode, const std::wstring& version, const std::wstring& platform = L"win64")
    {
        const ProductId product{sapCode, version, platform};
        FelkoDBHelper db(LumOpenMode::Write);
        db.setProductInstallStatus(product);
        db.setProductInstallDir(product, installFolder.path());
        db.setProductMetaInfo(product, LumProductMetaKey::BaseVersion, L"1.0");
        db.setProductMetaInfo(product, LumProductMetaKey::BuildVersion, L"5");
        db.setProductMetaInfo({sapCode, L"1.0", platform}, LumProductMetaKey::LatestInstalledVersion, version);
        db.commit();
    }

    std::wstring check()
    {
        UpdateManager manager(settings, *this, state);
        manager.fetchCatalogue();
        manager.getLatestUpdates();
        return manager.getAvailableUpdates(request);
    }

    static std::vector<std::wstring> valuesOf(const std::wstring& xml, const std::wstring& query)
    {
        XMLParser parser;
        return parser.initWithXMLString(xml) ? parser.stringValueListForXQuery(query).value()
                                             : std::vector<std::wstring>();
    }

    test::TempFolder installFolder;
    FelkoProductRequest request{.driver = {.sapCode = L"EDIT", .version = L"1.2", .platform = L"win64"}};
};

} // namespace

TEST_F(UpdateCheck, OffersTheNewestBuildOfTheInstalledLine)
{
    const struct {
        std::vector<Listing> listings;
        std::vector<std::wstring> versionAndBuild;
    } cases[] = {
        {{{"EDIT", "1.9"}, {"EDIT", "1.10", "2"}, {"EDIT", "1.10", "11"}, {"EDIT", "1.3", "99"}}, {L"1.10", L"11"}},
        {{{"EDIT", "1.2", "6"}}, {L"1.2", L"6"}},
        {{{"EDIT", "1.2", "5"}, {"EDIT", "1.1", "9"}}, {}},
        {{{.sapCode = "EDIT", .version = "2.1", .baseVersion = "2.0"}}, {}},
        {{{.sapCode = "EDIT", .version = "1.3", .platform = "win32"}}, {}},
        {{{.sapCode = "EDIT", .version = "1.3", .platform = "other64"}}, {}},
        {{{"DRAW", "1.3"}}, {}},
        {{}, {}},
    };
    for (const auto& [listings, versionAndBuild] : cases) {
        server.serve("/all", catalogueOf(listings));
        EXPECT_EQ(valuesOf(check(), L"/DriverInfo/ProductInfo/TirskVersion | /DriverInfo/ProductInfo/BuildVersion"),
                  versionAndBuild)
            << catalogueOf(listings);
    }
    EXPECT_EQ(server.requests({.path = "/all"}).size(), std::size(cases));
    EXPECT_THAT(lastRequest().query, StartsWith("&channel=novy&channel=sti&channel=vym&platform="));

    server.serve("/all", catalogueOf({{"EDIT", "1.3"}}));
    request.driver.version = L"1.1";
    EXPECT_EQ(check(), L"") << "that version is not the installed one";
}

TEST_F(UpdateCheck, OffersEachInstalledPlatformItsOwnUpdate)
{
    install(L"EDIT", L"1.2", L"win32");
    server.serve("/all", catalogueOf({{.sapCode = "EDIT", .version = "1.3", .platform = "win32"}, {"EDIT", "1.3"}}));
    for (const wchar_t* platform : {L"win32", L"win64"}) {
        request.driver.platform = platform;
        EXPECT_THAT(valuesOf(check(), L"//Platform"), ElementsAre(platform));
    }
}

TEST_F(UpdateCheck, DescribesTheUpdateAndTheDependenciesThatAreToBeInstalled)
{
    install(L"SAME", L"1.0");
    server.handle("/all", [](const test::Request& asked) {
        return test::Answer{
            .body = asked.query.starts_with("&channel=shared&platform=")
                        ? catalogueOf({{"SAME", "1.0", "5", {"DEEP"}}, {"DEEP", "1.4", "1", {"EDIT"}}})
                        : catalogueOf({{"EDIT", "1.3", "7", {"SAME", "GONE"}}, {"DRAW", "1.1", "1", {"SAME"}}})};
    });
    request.settings.setProperty(L"InstallLanguage", L"de_DE&x");

    const std::wstring xml = check();
    EXPECT_THAT(valuesOf(xml, L"/DriverInfo/ProductInfo/*[not(*)]"),
                ElementsAre(L"EDIT & Co", L"EDIT", L"win64", L"1.3", L"7", L"guid",
                            L"name=EDIT&version=1.3&platform=win64&language=de_DE%26x"));
    EXPECT_THAT(valuesOf(xml, L"/DriverInfo/ProductInfo/Dependencies/Dependency/SapCode"),
                ElementsAre(L"SAME", L"DEEP"));
    EXPECT_THAT(valuesOf(xml, L"//Dependency/Description"), ElementsAre(StartsWith(L"name=DEEP&version=1.4&")));
    EXPECT_EQ(server.requests({.path = "/about"}).size(), 2U);
}

TEST_F(UpdateCheck, GoesOnWithoutTheDependencyFileAndTheDescription)
{
    settings.setProperty(L"volqaDqxProductURL", server.url("/files/dqx.xml"));
    server.serve("/files/dqx.xml", catalogueOf({{"EDIT", "1.3", "1", {"SAME"}}}));
    server.fail({.path = "/about"}, 404);

    EXPECT_THAT(valuesOf(check(), L"//TirskVersion | //Description | //Dependencies"), ElementsAre(L"1.3", L"", L""));
    EXPECT_EQ(server.requests({.method = "GET", .path = "/files/dqx_dependencyChannel.xml"}).size(), 1U);
    EXPECT_TRUE(log.has(L"Failed to fetch dqx xml"));
    EXPECT_THAT(lastRequest().query, testing::EndsWith("&language=en_US"));

    const std::wstring line = log.find(L"Going to get update description").value().text;
    const std::wstring folder = line.substr(line.rfind(L" at path ") + wcslen(L" at path "));
    EXPECT_FALSE(test::exists(folder.substr(0, folder.rfind(L'\\'))));
}

TEST_F(UpdateCheck, NeverTakesAFailureForNoUpdate)
{
    const auto status = [this] { return test::statusOf([this] { check(); }); };
    EXPECT_EQ(status(), Status::DownloadFailed);
    server.serve("/all", "<channels>");
    EXPECT_EQ(status(), Status::Unexpected);
    server.serve("/all", "<html>Please sign in</html>");
    EXPECT_EQ(status(), Status::Unexpected);
    EXPECT_EQ(log.find(L"The text is no catalogue").value().module, L"Jor");

    server.serve("/all", catalogueOf({{"EDIT", "1.3"}}));
    test::RawDatabase().damageTable("product_installation_meta_info");
    EXPECT_EQ(status(), Status::Unexpected);
    EXPECT_TRUE(log.has(L"Failed to get latest updates from the product DQX using JOR with status 0"));
}

TEST_F(UpdateCheck, TakesTheLibraryBesideItselfBeforeTheSharedOne)
{
    const test::LibraryFolder own;
    server.serve("/all", catalogueOf({{"EDIT", "1.3"}}));
    EXPECT_EQ(test::statusOf([this] { check(); }), Status::Unexpected);
    EXPECT_TRUE(log.has(L"Unable to load JOR Library from path"));

    test::writeFile(test::makerCommonFolder() + L"\\Zerva Desktop Common\\VORuv\\Jor.dll",
                    test::readFile(test::builtFile(L"Jor.dll")));
    EXPECT_NE(check(), L"");

    test::writeFile(own / L"Jor.dll", test::readFile(test::builtFile(L"VivodStandIn.dll")));
    EXPECT_EQ(test::statusOf([this] { check(); }), Status::Unexpected);
    EXPECT_TRUE(log.has(L"failed to load functions from jor library"));
}
