#include "support/AppPackages.h"

#include "core/text/Strings.h"

namespace test {

AppPackages::AppPackages()
{
    helperProgram.installAt(folder / L"DUZovazu.exe");
    powerShell.installAt(L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
    dism.installAt(L"C:\\windows\\system32\\dism.exe");

    // Wine would run its own, whatever the file holds.
    constexpr wchar_t kNative[] = L"native";
    // The size counts bytes with the terminator, as REG_SZ wants: seven characters of two bytes,
    // 14.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"dism.exe", REG_SZ, kNative, sizeof kNative);

    vivod_.load(writeFile(folder / L"VIVOD.dll", readFile(builtFile(L"VivodStandIn.dll"))));
}

VivodState& AppPackages::vivod() const
{
    // The reference points into the loaded library, so it must not outlive this object.
    return *vivod_.find<VivodState*()>("standInState")();
}

std::wstring appPackageXml(const std::wstring& name, const std::wstring& moreChildren)
{
    return concat(L"<AddUWPAppx><Name>", name,
                  L"</Name><Version>1.0.0.0</Version><ProcessorArchitecture>x64</ProcessorArchitecture>"
                  L"<Publisher>maker</Publisher>",
                  moreChildren, L"</AddUWPAppx>");
}

} // namespace test
