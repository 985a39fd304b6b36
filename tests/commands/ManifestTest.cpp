#include "commands/ManifestTest.h"

#include "commands/assets/FontFile.h"
#include "commands/manifest/RecordBuilder.h"
#include "core/FileIO.h"
#include "platform/tokens/FolderProperties.h"

void PrintTo(CommandResult result, std::ostream* out)
{
    *out << "result " << toUnderlying(result);
}

namespace test {

ManifestTest::ManifestTest()
{
    properties.makeCaseInsensitive();
    registerPathTokenProperties(properties, FolderView::Bits64);
    properties.setProperties({{L"InstallDir", installDir},
                              {L"InstallLang", L"en_US,fr_FR"},
                              {L"ProcessorFamily", L"64-bit"},
                              {L"SourceFolder", root / L"extracted"},
                              {L"StagingFolder", root / L"extracted\\Pkg"}});
}

std::wstring ManifestTest::stage(const std::wstring& path, std::string_view bytes)
{
    const std::wstring name = L"Pkg\\" + path;
    addInstalledPath(installedPaths, name, false);
    for (std::size_t end = name.find(L'\\'); end != name.npos; end = name.find(L'\\', end + 1))
        addInstalledPath(installedPaths, name.substr(0, end + 1), true);
    return writeFile(root / (L"extracted\\" + name), bytes);
}

std::wstring ManifestTest::writeManifest(const std::wstring& content) const
{
    return writeFile(root / L"extracted\\manifest.lumx", toUTF8String(L"<Package>" + content + L"</Package>"));
}

CommandResult ManifestTest::generateFromFile(const std::wstring& path)
{
    commands.clear();
    return generateCommands(path, properties, commands, &index);
}

CommandResult ManifestTest::generate(const std::wstring& assets, const std::wstring& elements)
{
    return generateFromFile(writeManifest(L"<Assets>" + assets + L"</Assets><Commands>" + elements + L"</Commands>"));
}

CommandResult ManifestTest::generateElements(const std::wstring& elements)
{
    return generateFromFile(writeManifest(L"<Commands>" + elements + L"</Commands>"));
}

CommandResult ManifestTest::generateStored(const std::wstring& elements)
{
    JVProperty stored = properties;
    stored.setProperty(L"uninstall", L"1");
    commands.clear();
    return generateCommands(writeManifest(L"<Commands>" + elements + L"</Commands>"), stored, commands);
}

CommandResult ManifestTest::execute()
{
    for (const auto& command : commands) {
        if (const CommandResult result = command->execute(); failed(result))
            return result;
        uninstallRecords += replaceAll(command->getUninstallXml(), installDir, L"[INSTALLDIR]");
        if (const std::wstring record = command->getRepairXml(); record.starts_with(L'<'))
            repairRecords += replaceAll(record, installDir, L"[INSTALLDIR]");
    }
    return CommandResult::Success;
}

void ManifestTest::install(const std::wstring& assets, const std::wstring& elements)
{
    ASSERT_EQ(generate(assets, elements), CommandResult::Success);
    ASSERT_EQ(execute(), CommandResult::Success);
}

void ManifestTest::uninstall()
{
    std::wstring elements = uninstallRecords;
    for (const AssetEntry& entry : installedPaths) {
        elements +=
            RecordBuilder(entry.has(AssetFlags::Folder) ? L"DeleteDirectory" : L"DeleteFile")
                .attribute(L"target", entry.target)
                .flag(L"isRecursiveDelete", entry.has(AssetFlags::Folder) && entry.has(AssetFlags::RecursiveDelete))
                .flag(L"isUserPreferences", entry.has(AssetFlags::UserPreference))
                .xml();
    }
    runStored(elements);
}

void ManifestTest::repair()
{
    runStored(repairRecords);
}

void ManifestTest::runStored(const std::wstring& elements)
{
    ASSERT_EQ(generateStored(elements), CommandResult::Success);
    for (const auto& command : commands)
        EXPECT_EQ(command->execute(), CommandResult::Success) << command->getName();
}

std::vector<std::wstring> ManifestTest::commandNames() const
{
    std::vector<std::wstring> names;
    for (const auto& command : commands)
        names.push_back(replaceAll(command->getName(), L"Command", L""));
    return names;
}

std::vector<std::wstring> ManifestTest::ownedPaths() const
{
    std::vector<std::wstring> paths;
    for (const AssetEntry& entry : installedPaths) {
        paths.push_back(concat(entry.target, entry.has(AssetFlags::Folder) ? L" F" : L"",
                               entry.has(AssetFlags::RecursiveDelete) ? L" R" : L"",
                               entry.has(AssetFlags::UserPreference) ? L" P" : L""));
    }
    return paths;
}

std::wstring asset(std::wstring_view source, std::wstring_view target, std::wstring_view attributes)
{
    return concat(L"<Asset source='[StagingFolder]\\", source, L"' target='", target, L"' ", attributes, L"/>");
}

std::wstring englishName(std::wstring_view name)
{
    return concat(L"<Name><Language locale='de_DE'>Falsch</Language><Language locale='en_US'>", name,
                  L"</Language></Name>");
}

UniqueFile lockFile(const std::wstring& path)
{
    UniqueFile file = openFile(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_TRUE(file) << path;
    return file;
}

std::string realFont()
{
    const UniqueResource<HFONT, DeleteObject> font(
        CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0, L"any"));
    const UniqueResource<HDC, DeleteDC> context(CreateCompatibleDC(nullptr));
    SelectObject(context.get(), font.get());

    const DWORD size = GetFontData(context.get(), 0, 0, nullptr, 0);
    if (size == GDI_ERROR)
        throw std::runtime_error("the system has no TrueType font");
    std::string bytes(size, '\0');
    GetFontData(context.get(), 0, 0, bytes.data(), size);

    // Under its own name it would take the place of the system's in the registry. Names are stored big-endian.
    const TempFolder folder;
    std::string name;
    const std::wstring fullName = readFontFullName(writeFile(folder / L"font", bytes)).value();
    for (const wchar_t unit : fullName)
        name += {static_cast<char>(unit >> 8), static_cast<char>(unit)};
    for (std::size_t at = 0; (at = bytes.find(name, at)) != bytes.npos; at += name.size())
        bytes[at + 1] = 'Q';
    return bytes;
}

RegistryTree readRegistry(const std::wstring& subKey)
{
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return {};

    RegistryTree tree{{subKey + L'\\', ""}};
    wchar_t name[1024];
    for (DWORD i = 0;; ++i) {
        BYTE data[4096];
        DWORD length = std::size(name);
        DWORD size = sizeof data;
        if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
            break;
        tree[concat(subKey, L"\\", name)].assign(data, data + size);
    }
    for (DWORD i = 0; RegEnumKeyW(key.get(), i, name, std::size(name)) == ERROR_SUCCESS; ++i)
        tree.merge(readRegistry(concat(subKey, L"\\", name)));
    return tree;
}

void writeRegistry(const std::wstring& subKey, const wchar_t* name, const std::wstring& text)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

bool keyExists(const std::wstring& subKey)
{
    UniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_FILE_NOT_FOUND;
}

} // namespace test
