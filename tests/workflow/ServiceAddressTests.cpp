#include "WorkflowTest.h"

#include "core/ServiceUrlDefaults.h"
#include "platform/system/OSUtils.h"
#include "support/Signing.h"

namespace {

class ServiceAddress : public WorkflowTest {
protected:
    ServiceAddress() { test::removeTree(desktopFolder); }

    static std::string application(const std::string& id, const std::string& children)
    {
        return "<Application appID='" + id + "'>" + children + "</Application>";
    }

    static void writeOverrides(const std::string& applications)
    {
        test::writeFile(test::makerCommonFolder() + L"\\UpdaterResources\\ZervaUpdater.overrides",
                        "<Overrides>" + applications + "</Overrides>");
    }

    /// Answers the file's text.
    std::string writeSignedConfiguration(const std::string& properties) const
    {
        const std::string text =
            "<W5Config><config><namespace name='wolp.panel.apps'>" + properties + "</namespace></config></W5Config>";
        test::writeFile(desktopFolder + L"\\W5Config.xml", text);
        test::writeFile(desktopFolder + L"\\W5Config.sig", "<Signature><FileSize>" + std::to_string(text.size()) +
                                                               "</FileSize><CheckSum>" + test::signConfiguration(text) +
                                                               "</CheckSum></Signature>");
        return text;
    }

    PropertyMap read(ClientMode mode = ClientMode::Desktop, const wchar_t* source = L"")
    {
        JVProperty settings;
        settings.setProperty(L"DqxSource", source);
        addresses.readServiceConfig(mode, settings);
        return addresses.forProducts();
    }

    const std::wstring desktopFolder = OSUtils::GetFolderPathById(FolderId::DesktopApp).value();
    ServiceAddresses addresses;
};

TEST_F(ServiceAddress, AnUpdateServerSuppliesAWholeInstall)
{
    Product product;
    product.package(L"Core").file(L"app.txt", "app");
    product.writeSite(temp / L"site", L"http://never.example");
    const std::string host = "<Domain>http://127.0.0.1</Domain><Port>" + std::to_string(server.port()) + "</Port>";
    writeOverrides(application("DqxPackages", host) + application("CDNProducts", host) +
                   application("DqxValidation", host + "<URL>DEMO/1.0/win64</URL>"));

    EXPECT_EQ(install(Driver(product)), "completed");
}

TEST_F(ServiceAddress, OverridesLastForTheSessionAndTheConfigurationForOneRun)
{
    writeOverrides(application("CDNProducts", "<Domain>old</Domain>") + application("Other", "<Domain>no</Domain>") +
                   application("CDNProducts", "<Domain>cdn</Domain><URL>files</URL>"));
    writeSignedConfiguration("<property name='productsDataUrl'>https://query/all?a=1&amp;b=2</property>"
                             "<property name='packageServiceUrl'>https://wrong-case</property>");

    const PropertyMap standalone = read(ClientMode::Standalone);
    EXPECT_EQ(standalone.at(L"dqxProductURL"), serviceUrlDefaults().dqxProductURL);
    EXPECT_FALSE(standalone.contains(L"VolqaCDNURL"));

    const PropertyMap fromMaker = read(ClientMode::Desktop, L"Zerva_Server");
    EXPECT_EQ(fromMaker.at(L"dqxProductURL"), L"https://query/all?a=1&b=2");
    EXPECT_EQ(fromMaker.at(L"PackageServiceURL"), serviceUrlDefaults().PackageServiceURL);
    EXPECT_FALSE(fromMaker.contains(L"VolqaCDNURL"));

    EXPECT_EQ(read().at(L"VolqaCDNURL"), L"cdn/files");
    wipeMachine();
    test::removeTree(desktopFolder);
    const PropertyMap later = read();
    EXPECT_EQ(later.at(L"VolqaCDNURL"), L"cdn/files");
    EXPECT_EQ(later.at(L"dqxProductURL"), serviceUrlDefaults().dqxProductURL);
    EXPECT_FALSE(addresses.forUpdateCheck().contains(L"volqaDqxProductURL"));
}

TEST_F(ServiceAddress, AConfigurationThatWasChangedIsNotUsed)
{
    const std::string text = writeSignedConfiguration("<property name='PackageServiceUrl'>https://good</property>");
    ASSERT_EQ(read().at(L"PackageServiceURL"), L"https://good");

    for (const std::string& changed : {text + " ", std::string(text).replace(text.find("good"), 4, "evil")}) {
        test::writeFile(desktopFolder + L"\\W5Config.xml", changed);
        EXPECT_EQ(read().at(L"PackageServiceURL"), serviceUrlDefaults().PackageServiceURL);
    }
}

} // namespace
