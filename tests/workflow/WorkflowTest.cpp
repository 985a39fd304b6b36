#include "WorkflowTest.h"

#include "catalogue/request/FelkoProductRequest.h"
#include "db/LumSchema.h"
#include "platform/fs/TempFiles.h"
#include "platform/product/ArpEntry.h"
#include "platform/system/Registry.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <set>

namespace {

constexpr wchar_t kValuesKey[] = L"SOFTWARE\\WorkflowTest";
constexpr wchar_t kProgramsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kDriveTemp[] = L"C:\\zervaTemp";

std::vector<std::string> query(const std::string& sql)
{
    return test::exists(test::databasePath()) ? test::RawDatabase()(sql) : std::vector<std::string>();
}

/// The names of its sub-keys, and its values with their texts.
std::vector<std::string> contentOf(const wchar_t* path, REGSAM view)
{
    std::vector<std::string> lines;
    UniqueResource<HKEY, RegCloseKey> key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS)
        return lines;

    wchar_t name[MAX_PATH];
    for (DWORD index = 0; RegEnumKeyW(key.get(), index, name, MAX_PATH) == ERROR_SUCCESS; ++index)
        lines.push_back(toUTF8String(name));
    for (DWORD index = 0, size = MAX_PATH;
         RegEnumValueW(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, size = MAX_PATH)
        lines.push_back(toUTF8String(concat(name, L"=", readRegistryText(key.get(), L"", name).value_or(L""))));
    return lines;
}

/// The key itself too: whether a package finds it decides whether its uninstall manifest deletes it.
void deleteKey(const wchar_t* path)
{
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        UniqueResource<HKEY, RegCloseKey> key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, key.put()) == ERROR_SUCCESS) {
            RegDeleteTreeW(key.get(), nullptr);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view, 0);
        }
    }
}

} // namespace

WorkflowTest::WorkflowTest()
{
    server.serveFolder(test::makeFolder(temp / L"site"));
    wipeMachine();
}

WorkflowTest::~WorkflowTest()
{
    // Only a test that has failed leaves a run behind.
    progress.onRecord({});
    cancel();
}

void WorkflowTest::newSession(ClientMode mode)
{
    manager.emplace(L"{session}", mode);
}

void WorkflowTest::wipeMachine()
{
    newSession();
    for (const std::wstring& folder : {test::makerCommonFolder(), std::wstring(kProducts), std::wstring(kDriveTemp)})
        test::removeTree(folder);
    deleteValues();
    deleteKey(kProgramsKey);
}

void WorkflowTest::start(WorkflowType type, const Driver& driver)
{
    progress.clear();
    manager->start(type, FelkoProductRequest::parseDriverXml(driver.xml()), test::ProgressLog::callback());
}

ProgressRecord WorkflowTest::finish()
{
    ProgressRecord end = progress.waitForEnd();
    manager->waitForRun();
    EXPECT_TRUE(progress.endedOnce()) << testing::PrintToString(progress.records());
    return end;
}

ProgressRecord WorkflowTest::run(WorkflowType type, const Driver& driver)
{
    start(type, driver);
    return finish();
}

void WorkflowTest::uninstallWhatAUserCan(const Product& askedFor)
{
    EXPECT_THAT(uninstall(askedFor), testing::AnyOf("completed", "failed 101"));
    for (const Product& listed : listedBuilds()) {
        EXPECT_EQ(uninstall(listed), "completed") << "of " << toUTF8String(listed.get(L"SAPCode"));
    }
}

void WorkflowTest::cancel()
{
    manager->controlProgress(ControlRequest::Cancel, {});
}

void WorkflowTest::resume(const std::optional<Driver>& driver)
{
    manager->controlProgress(ControlRequest::Resume,
                             driver ? FelkoProductRequest::parseDriverXml(driver->xml()) : FelkoProductRequest());
}

void WorkflowTest::killClient(const wchar_t* operation, const Driver& driver, const test::Recorder& program,
                              std::size_t calls)
{
    const std::wstring request = test::writeFile(temp / L"request.xml", toUTF8String(driver.xml()));
    test::ChildProcess client(test::builtFile(L"felko-client.exe"), concat(operation, L" \"", request, L"\""));
    program.waitForCalls(calls);
    client.kill();
    // The next session writes its own over them.
    test::removeTree(test::makerCommonFolder() + L"\\Installers\\FelkoSession");
    newSession();
}

Driver WorkflowTest::onMedia(const Product& product)
{
    return Driver(product).media(product.writeMedia(temp / concat(L"media", std::to_wstring(++mediaCount_))));
}

Driver WorkflowTest::online(const Product& product)
{
    product.writeSite(temp / L"site", server.url());
    return Driver(product).site(server.url());
}

FileTree WorkflowTest::treeOf(const std::wstring& folder)
{
    return test::exists(folder) ? test::readTree(folder) : FileTree();
}

FileTree WorkflowTest::filesOf(const Product& product)
{
    return treeOf(folderOf(product));
}

std::vector<std::string> WorkflowTest::recordedProducts()
{
    return query("SELECT SAPCode, ProductVersion FROM product_installation_info ORDER BY 1, 2");
}

std::vector<std::string> WorkflowTest::recordedPackages()
{
    return query("SELECT SAPCode, ProductVersion, PackageName, PackageVersion FROM package_installation_info "
                 "ORDER BY 1, 2, 3, 4");
}

std::vector<Product> WorkflowTest::listedBuilds()
{
    std::set<std::wstring> sapCodes;
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        for (const std::string& item : contentOf(kProgramsKey, view)) {
            if (item.find('=') == std::string::npos)
                sapCodes.insert(fromUTF8String(item.substr(0, item.find('_'))));
        }
    }
    std::vector<Product> builds;
    for (const std::wstring& sapCode : sapCodes) {
        for (const ArpListedBuild& build : findOwnArpEntries(sapCode))
            builds.emplace_back(sapCode, build.version);
    }
    return builds;
}

std::vector<std::string> WorkflowTest::machine()
{
    std::vector<std::string> lines;
    for (const std::wstring& folder : {std::wstring(kProducts), test::makerCommonFolder() + L"\\Installers"}) {
        for (const auto& [path, content] : treeOf(folder))
            lines.push_back("file " + toUTF8String(path) + ": " + content);
    }
    for (const std::string_view table : LumSchema::kDataTables) {
        for (const std::string& row : query("SELECT * FROM " + std::string(table)))
            lines.push_back(std::string(table) + " " + row);
    }
    for (const wchar_t* key : {kValuesKey, kProgramsKey}) {
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            for (const std::string& item : contentOf(key, view))
                lines.push_back("registry " + item);
        }
    }
    std::ranges::sort(lines);
    return lines;
}

std::vector<std::wstring> WorkflowTest::workFiles()
{
    std::vector<std::wstring> paths;
    for (const std::wstring& folder : {std::wstring(kDriveTemp), getTempFolder().value()}) {
        std::error_code missing;
        for (const auto& item : std::filesystem::directory_iterator(folder, missing)) {
            if (item.path().filename().wstring().starts_with(L"ETR"))
                paths.push_back(item.path());
        }
    }
    return paths;
}

std::wstring setValue(const std::wstring& name, const std::wstring& value)
{
    return concat(L"<Registry><Path>HKEY_LOCAL_MACHINE\\", kValuesKey, L"</Path><Name>", name,
                  L"</Name><Type>REG_SZ</Type><Value>", value, L"</Value></Registry>");
}

std::wstring runProgram(const std::wstring& program, const std::wstring& argument)
{
    return concat(L"<RunProgram><InstallCommand><Path>", program, L"</Path><Arguments><Argument>", argument,
                  L"</Argument></Arguments><SuccessExitCodes><ExitCode>0</ExitCode></SuccessExitCodes>"
                  L"</InstallCommand></RunProgram>");
}

std::optional<std::wstring> valueOf(const std::wstring& name)
{
    return readRegistryText(HKEY_LOCAL_MACHINE, kValuesKey, name);
}

void deleteValues()
{
    deleteKey(kValuesKey);
}

bool isListedAsProgram(const std::string& productKey)
{
    return std::ranges::any_of(std::array<REGSAM, 2>{KEY_WOW64_64KEY, KEY_WOW64_32KEY}, [&](REGSAM view) {
        return std::ranges::count(contentOf(kProgramsKey, view), productKey);
    });
}
