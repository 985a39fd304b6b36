#include "db/LumRecords.h"

#include "core/Enums.h"

#include <span>

namespace {

constexpr std::wstring_view kProductKeyTexts[] = {
    L"AppLaunch",    L"InstallLang",          L"LatestInstalledVersion",  L"BaseVersion",
    L"Platform",     L"ConflictingProcesses", L"ConflictingProcessesXML", L"Name",
    L"BuildVersion",
};

constexpr std::wstring_view kPackageKeyTexts[] = {
    L"Type",
    L"SequenceNumber",
    L"UninstallLumX",
    L"UninstallLumXHash",
    L"UninstallLumXHash256",
    L"RepairLumX",
    L"RepairLumXHash",
    L"RepairLumXHash256",
    L"InstallSize",
    L"ProcessorFamily",
    L"TargetFolderList",
};

std::wstring_view textAt(std::span<const std::wstring_view> texts, std::size_t index) noexcept
{
    return index < texts.size() ? texts[index] : L"";
}

} // namespace

std::wstring_view productMetaKeyText(LumProductMetaKey key) noexcept
{
    return textAt(kProductKeyTexts, toUnderlying(key));
}

std::wstring_view packageMetaKeyText(LumPackageMetaKey key) noexcept
{
    return textAt(kPackageKeyTexts, toUnderlying(key));
}
