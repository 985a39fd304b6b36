#include "platform/log/LogHeaderInfo.h"

#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"
#include "platform/system/UserLocale.h"

void LogHeaderInfo::update(const LogHeaderInfo& other)
{
    if (!other.title.empty())
        title = other.title;
    for (const auto& [label, value] : other.entries)
        entries[label] = value;
    if (!other.footer.empty())
        footer = other.footer;
}

std::vector<std::wstring> LogHeaderInfo::lines() const
{
    std::vector<std::wstring> lines{title};
    for (const auto& [label, value] : entries)
        lines.push_back(label + value);
    lines.push_back(footer);
    std::erase(lines, L"");
    return lines;
}

LogHeaderInfo fillHeaderInfo()
{
    const std::wstring rule(78, L'*');
    const OSVersion version = OSUtils::GetCurrentOSVersion();
    LogHeaderInfo header{
        .title = rule,
        .entries = {{L"Bit: ", L"64"},
                    {L"OS Build Version: ", OSUtils::GetCurrentOSBuildVersion().value_or(L"")},
                    {L"OS Locale: ", HardwareUtils::GetUserLocale()},
                    {L"OS Name: ", OSUtils::GetCurrentOSName(version)},
                    {L"OS Version: ", OSUtils::GetOSVersionStringFromOSVersion(version)}},
        .footer = rule,
    };

    if (const auto folder = OSUtils::GetFolderPathById(FolderId::DesktopApp)) {
        if (const auto desktopVersion = FileUtils::GetFileVersionString(*folder + L"\\Krq\\Quarrendel.exe"))
            header.entries[L"Krq Version: "] = *desktopVersion;
    }
    return header;
}
