#pragma once

#include "commands/CommandGenerator.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <ostream>

void PrintTo(CommandResult result, std::ostream* out);

namespace test {

/// An extracted package and an install folder that does not exist yet, with the part that the workflow plays around
/// the commands: it runs them, keeps their records, and makes the stored manifests of those.
class ManifestTest : public testing::Test {
protected:
    ManifestTest();

    /// Puts a file into the package, at "[StagingFolder]\<path>", as the extraction would.
    std::wstring stage(const std::wstring& path, std::string_view bytes = "new");

    std::wstring installed(std::wstring_view path) const { return installDir + L'\\' + std::wstring(path); }

    /// Each replaces `commands`.
    CommandResult generateFromFile(const std::wstring& path);
    CommandResult generate(const std::wstring& assets, const std::wstring& elements = {});
    CommandResult generateElements(const std::wstring& elements);
    CommandResult generateStored(const std::wstring& elements);

    /// Stops at the first failure.
    CommandResult execute();

    /// These expect everything to succeed.
    void install(const std::wstring& assets, const std::wstring& elements = {});
    void uninstall();
    void repair();

    /// Without "Command".
    std::vector<std::wstring> commandNames() const;

    /// Each key of the installed paths, followed by a letter for each flag: Folder, Recursive, Preference.
    std::vector<std::wstring> ownedPaths() const;

    LogCapture log;
    TestClock clock;
    TempFolder root;
    const std::wstring installDir = root / L"Apps\\Sample";
    JVProperty properties;
    InstalledPaths installedPaths;
    AssetPathIndex index{installedPaths};
    CommandList commands;
    std::wstring uninstallRecords;
    std::wstring repairRecords;

private:
    std::wstring writeManifest(const std::wstring& content) const;
    void runStored(const std::wstring& elements);
};

/// An Asset element for a path of the package.
std::wstring asset(std::wstring_view source, std::wstring_view target, std::wstring_view attributes = {});

/// A localized list with only the install language.
std::wstring englishName(std::wstring_view name);

/// Open, and shared with nobody.
UniqueFile lockFile(const std::wstring& path);

/// The file of a font that the system can load.
std::string realFont();

/// Every key and value at and below a key of HKEY_LOCAL_MACHINE: "a\b\" for a key, "a\b\name" for a value and its
/// bytes.
using RegistryTree = std::map<std::wstring, std::string>;
RegistryTree readRegistry(const std::wstring& subKey);

void writeRegistry(const std::wstring& subKey, const wchar_t* name, const std::wstring& text);
bool keyExists(const std::wstring& subKey);

} // namespace test
