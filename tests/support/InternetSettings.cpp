/*
 * Writes the current user's proxy choice to the registry as one binary record on construction, and
 * a record without proxy or script on destruction.
 */
#include "support/InternetSettings.h"

#include "core/Win32.h"
#include "core/text/Strings.h"

namespace test {
namespace {

constexpr DWORD kRecordVersion = 0x46;
constexpr DWORD kDirect = 1;
constexpr DWORD kUseProxy = 2;
constexpr DWORD kUseScript = 4;

void store(const ProxyChoice& choice)
{
    std::string record;
    const auto addNumber = [&](DWORD number) { record.append(reinterpret_cast<const char*>(&number), sizeof number); };
    addNumber(kRecordVersion);
    addNumber(0);
    // A proxy without a script gives 1 | 2 = 3; with neither, the flags are 1.
    addNumber(kDirect | (choice.proxy.empty() ? 0 : kUseProxy) | (choice.scriptUrl.empty() ? 0 : kUseScript));
    // The empty middle text still writes its length of 0, which keeps the script address in third
    // place.
    for (const std::wstring& text : {choice.proxy, std::wstring(), choice.scriptUrl}) {
        addNumber(text.size());
        record += toUTF8String(text);
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                    L"DefaultConnectionSettings", REG_BINARY, record.data(), record.size());
}

} // namespace

InternetSettings::InternetSettings(const ProxyChoice& choice)
{
    store(choice);
}

InternetSettings::~InternetSettings()
{
    store({});
}

} // namespace test
