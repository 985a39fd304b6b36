#include "commands/ManifestTest.h"

#include "commands/SetPermissionCommand.h"
#include "commands/registry/RegistryKeyCommands.h"
#include "commands/registry/RegistryValueCommands.h"
#include "platform/system/Registry.h"

#include <sddl.h>

using namespace test;
using namespace testing;
using namespace JV;
using namespace std::string_literals;

namespace {

constexpr wchar_t kMaker[] = L"SOFTWARE\\Zerva";
constexpr wchar_t kApp[] = L"SOFTWARE\\Zerva\\App";

class Registry : public ManifestTest {
protected:
    ~Registry() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMaker); }
};

RegistryKey machineKey(std::wstring subKey)
{
    return {RegistryRoot::LocalMachine, std::move(subKey), true};
}

std::wstring registry(std::wstring_view subKey, std::wstring_view children = {}, std::wstring_view attributes = {})
{
    return concat(L"<Registry ", attributes, L"><Path>HKEY_LOCAL_MACHINE\\", subKey, L"</Path>", children,
                  L"</Registry>");
}

std::wstring value(std::wstring_view name, std::wstring_view text)
{
    return concat(L"<Name>", name, L"</Name><Value>", text, L"</Value>");
}

std::wstring accessListOf(const std::wstring& subKey)
{
    UniqueKey key;
    EXPECT_EQ(machineKey(subKey).open(READ_CONTROL, key), ERROR_SUCCESS);
    std::vector<std::byte> descriptor(4096);
    auto size = static_cast<DWORD>(descriptor.size());
    EXPECT_EQ(RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    UniqueLocal<wchar_t*> text;
    EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, text.put(), nullptr));
    return text ? text.get() : L"";
}

std::optional<std::wstring> textOf(const std::wstring& subKey, const std::wstring& name)
{
    return readRegistryText(HKEY_LOCAL_MACHINE, subKey, name);
}

/// Everyone may read the key and change its permissions, and nobody may do more.
void makeReadOnly(const std::wstring& subKey)
{
    UniqueKey key;
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ASSERT_EQ(machineKey(subKey).create(key), ERROR_SUCCESS);
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KRWD;;;WD)", SDDL_REVISION_1,
                                                                     descriptor.put(), nullptr));
    ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get()), ERROR_SUCCESS);
}

TEST_F(Registry, WritesEachTypeFromItsText)
{
    const struct {
        RegistryData data;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {{L"", L"a"}, REG_SZ, "a\0\0\0"s},
        {{L"REG_SZ", L""}, REG_SZ, "\0\0"s},
        {{L"REG_EXPAND_SZ", L"%"}, REG_EXPAND_SZ, "%\0\0\0"s},
        {{L"REG_DWORD", L" 258abc"}, REG_DWORD, "\2\1\0\0"s},
        {{L"REG_DWORD", L"-2"}, REG_DWORD, "\xFE\xFF\xFF\xFF"},
        {{L"REG_DWORD", L"4294967294"}, REG_DWORD, "\xFE\xFF\xFF\xFF"},
        {{L"REG_DWORD_LITTLE_ENDIAN", L"4294967296"}, REG_DWORD, "\xFF\xFF\xFF\xFF"},
        {{L"REG_BINARY", L"0aFfzzF"}, REG_BINARY, "\x0A\xFF\0\x0F"s},
        {{L"REG_BINARY", L""}, REG_BINARY, ""},
    };
    for (const auto& [data, type, bytes] : cases) {
        SCOPED_TRACE(toUTF8String(data.typeName + L' ' + data.text));
        ASSERT_EQ(SetRegistryValueCommand(machineKey(kApp), L"v", data, {}).execute(), CommandResult::Success);

        DWORD storedType = REG_NONE;
        RegGetValueW(HKEY_LOCAL_MACHINE, kApp, L"v", RRF_RT_ANY | RRF_NOEXPAND, &storedType, nullptr, nullptr);
        EXPECT_EQ(storedType, type);
        EXPECT_EQ(readRegistry(kApp).at(concat(kApp, L"\\v")), bytes);
    }
}

TEST_F(Registry, AnUnsupportedTypeFailsExceptWhereFailuresAreAllowed)
{
    for (const wchar_t* const type : {L"REG_MULTI_SZ", L"REG_QWORD", L"REG_NONE", L"reg_sz"}) {
        SetRegistryValueCommand command(machineKey(kApp), L"v", {type, L"1"}, {});
        EXPECT_EQ(command.execute(), CommandResult::RegistryWriteFailed) << type;
        EXPECT_EQ(command.getErrorDetails().objectPath, concat(L"2\\", kApp));
        EXPECT_TRUE(command.getErrorDetails().errorText.starts_with(L"Error 13 "));
    }
    for (const wchar_t* const key : {L"RunOnce", L"app paths\\a.exe"}) {
        const RegistryKey tolerant = machineKey(concat(L"Software\\Microsoft\\Windows\\CurrentVersion\\", key));
        EXPECT_EQ(SetRegistryValueCommand(tolerant, L"v", {L"REG_QWORD", L"1"}, {}).execute(), CommandResult::Success);
    }
}

TEST_F(Registry, ARollbackRestoresWhatWasThereEvenIfItWasMalformed)
{
    const struct {
        DWORD type;
        std::string found;
        std::string restored;
    } cases[] = {
        {REG_DWORD, "\xFE\xFF\xFF\xFF", "\xFE\xFF\xFF\xFF"},
        {REG_DWORD, "\7", "\7\0\0\0"s},
        {REG_BINARY, "\x00\xAB"s, "\x00\xAB"s},
        {REG_EXPAND_SZ, "a\0b"s, "a\0\0\0"s},
    };
    for (const auto& [type, found, restored] : cases) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kApp, L"v", type, found.c_str(), static_cast<DWORD>(found.size()));
        SetRegistryValueCommand command(machineKey(kApp), L"v", {L"REG_SZ", L"other"}, {});
        command.execute();
        command.rollback();
        EXPECT_EQ(readRegistry(kApp).at(concat(kApp, L"\\v")), restored);
    }
}

TEST_F(Registry, NamesAndValuesAreExpandedAndLocalized)
{
    const std::wstring french = L"<LocalizedValue><Language locale='fr_FR'>Salut</Language>";
    install({}, registry(kApp, value(L"[ProcessorFamily]", L"[INSTALLDIR] &amp; more")) +
                    registry(kApp, value(L"Default", L"unnamed")) + registry(kApp, value(L"default", L"named")) +
                    registry(kApp, value(L"a", L"unused") + french +
                                       L"<Language locale='en_US'>Hello</Language></LocalizedValue>") +
                    registry(kApp, value(L"b", L"unused") + french + L"</LocalizedValue>"));

    EXPECT_EQ(textOf(kApp, L"64-bit"), installDir + L" & more");
    EXPECT_EQ(textOf(kApp, L""), L"unnamed");
    EXPECT_EQ(textOf(kApp, L"default"), L"named");
    EXPECT_EQ(textOf(kApp, L"a"), L"Hello");
    EXPECT_EQ(textOf(kApp, L"b"), L"");

    const RegistryTree written = readRegistry(kMaker);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMaker);
    repair();
    EXPECT_EQ(readRegistry(kMaker), written);

    uninstall();
    EXPECT_FALSE(keyExists(kMaker));
}

TEST_F(Registry, OnlyTheElementsOwnKeyIsDeletedRecursively)
{
    const std::wstring ours = concat(kApp, L"\\1.0");
    install({}, registry(ours, value(L"v", L"1") + L"<Flag>4</Flag>", L"isRecursiveDelete='true'"));
    EXPECT_THAT(commandNames(),
                ElementsAre(L"CreateRegistryKey", L"CreateRegistryKey", L"CreateRegistryKey", L"SetRegistryValue"));
    writeRegistry(ours + L"\\made\\later", L"v", L"1");
    writeRegistry(concat(kApp, L"\\2.0"), L"v", L"2");

    uninstall();

    EXPECT_FALSE(keyExists(ours));
    EXPECT_EQ(textOf(concat(kApp, L"\\2.0"), L"v"), L"2");
}

TEST_F(Registry, AnUninstallLeavesWhatThePackageDidNotWrite)
{
    writeRegistry(kApp, nullptr, L"theirs");
    install({}, registry(kApp) + registry(kApp, value(L"kept", L"1"), L"isPermanent='true'") +
                    registry(concat(kApp, L"\\Kept"), L"<Flag>2</Flag>"));
    const RegistryTree installedTree = readRegistry(kMaker);

    uninstall();

    EXPECT_EQ(readRegistry(kMaker), installedTree);
    EXPECT_EQ(textOf(kApp, L""), L"theirs");
}

TEST_F(Registry, APreferenceSurvivesAReinstallARepairAndIfAskedTheUninstall)
{
    const std::wstring element = registry(kApp, value(L"theme", L"light"), L"isUserPreferences='true'");
    writeRegistry(kApp, L"theme", L"dark");

    install({}, element);
    repair();
    properties.setProperty(L"DeleteUserPreferences", L"false");
    uninstall();
    EXPECT_EQ(textOf(kApp, L"theme"), L"dark");

    properties.setProperty(L"DeleteUserPreferences", L"true");
    uninstall();
    EXPECT_FALSE(keyExists(kApp));
    EXPECT_TRUE(keyExists(kMaker));
}

TEST_F(Registry, ARecursiveDeleteIsHeededOnlyBelowTheMakersKey)
{
    writeRegistry(kApp, L"v", L"1");
    writeRegistry(L"SOFTWARE\\ZervaOther\\App", L"v", L"1");

    for (const wchar_t* const subKey : {L"SOFTWARE\\ZervaOther", kMaker, L"SOFTWARE\\Zerva\\", L"SOFTWARE\\Zerva\\\\"})
        DeleteRegistryKeyCommand(machineKey(subKey), CommandFlags::RecursiveDelete).execute();
    EXPECT_TRUE(keyExists(kApp));
    EXPECT_TRUE(keyExists(L"SOFTWARE\\ZervaOther\\App"));

    DeleteRegistryKeyCommand(machineKey(L"software\\ZERVA\\app\\"), CommandFlags::RecursiveDelete).execute();
    EXPECT_FALSE(keyExists(kApp));
}

TEST_F(Registry, DeniedAccessIsRepairedUnlessThatIsForbidden)
{
    // A preference's key is created even where it exists, and is denied: repairing that changes its parent's list.
    // (Wine never checks the parent's list when it creates a missing key, which is where Windows denies it.)
    const std::wstring preference = concat(kApp, L"\\Preference");
    makeReadOnly(preference);
    makeReadOnly(kApp);
    const std::wstring parentsList = accessListOf(kApp);
    const std::wstring element = registry(kApp, value(L"v", L"1"));

    properties.setProperty(L"SetPermission", L"0");
    for (const std::wstring& denied : {element, registry(preference, value(L"v", L"1"), L"isUserPreferences='true'")}) {
        ASSERT_EQ(generateElements(denied), CommandResult::Success);
        EXPECT_EQ(execute(), CommandResult::RegistryWriteFailed) << denied;
        EXPECT_EQ(accessListOf(kApp), parentsList);
    }
    SetPermissionCommand({concat(L"HKEY_LOCAL_MACHINE\\", preference), L"Everyone", L"GENERIC_ALL"}, true).execute();

    properties.setProperty(L"SetPermission", L"true");
    install({}, element);
    EXPECT_EQ(textOf(kApp, L"v"), L"1");
}

TEST_F(Registry, AGuardedKeyIsDeletedOnlyWhenItIsEmpty)
{
    const std::wstring empty = concat(kMaker, L"\\Empty");
    writeRegistry(kApp, L"v", L"1");
    for (const std::wstring& subKey : {std::wstring(kApp), empty}) {
        makeReadOnly(subKey);
        EXPECT_EQ(DeleteRegistryKeyCommand(machineKey(subKey), {}).execute(), CommandResult::Success);
    }
    EXPECT_FALSE(keyExists(empty));
    EXPECT_EQ(textOf(kApp, L"v"), L"1");

    SetPermissionCommand({concat(L"HKEY_LOCAL_MACHINE\\", kApp), L"Everyone", L"GENERIC_ALL"}, true).execute();
}

TEST_F(Registry, APermissionOpensAKeyToAGroup)
{
    makeReadOnly(kApp);
    UniqueKey key;
    ASSERT_EQ(machineKey(kApp).open(KEY_ALL_ACCESS, key), ERROR_ACCESS_DENIED);

    install({}, concat(L"<Permission><Path>HKEY_LOCAL_MACHINE\\", kApp,
                       L"</Path><User>BuiltinUsers</User><PermissionValue>GENERIC_READ|GENERIC_ALL</PermissionValue>"
                       L"</Permission>"));

    EXPECT_EQ(machineKey(kApp).open(KEY_ALL_ACCESS, key), ERROR_SUCCESS);
}

TEST_F(Registry, APermissionNeedsAKnownGroupRightAndObject)
{
    const std::wstring folder = root.path();
    const std::pair<PermissionEntry, CommandResult> cases[] = {
        {{folder, L"Everyone", L"GENERIC_ALL|OTHER"}, CommandResult::Success},
        {{folder, L"", L"GENERIC_ALL"}, CommandResult::BadArgument},
        {{folder, L"everyone", L"GENERIC_ALL"}, CommandResult::BadArgument},
        {{folder, L"Null", L"GENERIC_ALL"}, CommandResult::BadArgument},
        {{folder, L"Everyone", L"GENERIC_READ | GENERIC_WRITE"}, CommandResult::BadArgument},
        {{root / L"missing", L"Everyone", L"GENERIC_ALL"}, CommandResult::PermissionReadFailed},
        {{L"HKEY_OTHER\\a", L"Everyone", L"GENERIC_ALL"}, CommandResult::BadArgument},
        {{L"HKEY_USERS\\", L"Everyone", L"GENERIC_ALL"}, CommandResult::BadArgument},
        {{L"HKEY_USERS\\missing", L"Everyone", L"GENERIC_ALL"}, CommandResult::RegistryPermissionFailed},
    };
    for (const auto& [entry, result] : cases)
        EXPECT_EQ(SetPermissionCommand(entry, true).execute(), result) << entry.path << entry.user << entry.permission;
}

} // namespace
