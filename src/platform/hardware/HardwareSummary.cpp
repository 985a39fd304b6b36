#include "platform/hardware/HardwareSummary.h"

#include "core/FileIO.h"
#include "core/sync/AbandonableCall.h"
#include "core/sync/Clock.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/hardware/HardwareProbes.h"

#include <json/json.h>

namespace {

/// The management service may never answer, and the run must not wait for it for ever.
constexpr auto kManagementQueryLimit = 10s;
constexpr float kStandardDpi = 96.0F;

void logFetched(const wchar_t* what)
{
    kHardwareLog.debug(L"HardwareUtils::FetchHardwareSummary | fetched %s", what);
}

void logFailed(const wchar_t* probe)
{
    kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. %s API Failed", probe);
}

Json::Value toJson(const PropertyMap& texts)
{
    Json::Value object(Json::objectValue);
    for (const auto& [key, text] : texts)
        object[toUTF8String(key)] = toUTF8String(text);
    return object;
}

/// False, and nothing is set, for an empty text.
bool setText(Json::Value& object, const char* key, std::wstring_view text)
{
    if (!text.empty())
        object[key] = toUTF8String(text);
    return !text.empty();
}

void addOperatingSystem(Json::Value& root)
{
    Json::Value& os = root["os"];
    os["type"] = "win";

    if (const OSVersion version = OSUtils::GetCurrentOSVersion(); version == OSVersion{}) {
        logFailed(L"GetCurrentOSVersion");
    } else {
        logFetched(L"current OS version");
        if (!setText(os, "version", OSUtils::GetOSVersionStringFromOSVersion(version)))
            logFailed(L"GetOSVersionStringFromOSVersion");
        if (!setText(os, "name", OSUtils::GetCurrentOSName(version)))
            logFailed(L"GetCurrentOSName");
    }

    logFetched(L"OS bitness");
    os["architecture"] = "64";

    if (setText(os, "buildNumber", OSUtils::GetCurrentOSBuildVersion().value_or(L"")))
        logFetched(L"OS build version");
    else
        logFailed(L"GetCurrentOSBuildVersion");
}

/// Empty when the service has not answered in time.
template <typename Result>
std::optional<Result> queryInTime(Result (*query)())
{
    return callAbandonably<Result>(kManagementQueryLimit, query);
}

void addSystem(Json::Value& root)
{
    const auto answer = queryInTime(&HardwareUtils::GetSystemInfo);
    if (!answer)
        kHardwareLog.error(L"In HardwareUtils::GetSystemInfo. Timed out!!! ");
    const std::optional<PropertyMap> system = answer.value_or(std::nullopt);
    if (!system || system->empty())
        return kHardwareLog.info(L"In HardwareUtils::FetchHardwareSummary.GetSystemInfo API Failed");
    logFetched(L"system info");
    root["system"] = toJson(*system);
}

void addVolumes(Json::Value& root)
{
    const std::optional<PropertyMap> drives = MemoryUtils::GetFreeSpaceOnHD();
    if (!drives || drives->empty())
        return logFailed(L"GetFreeSpaceOnHD");
    logFetched(L"free space on the drives");

    const std::optional<std::wstring> systemDrive = MemoryUtils::GetSystemDrive();
    if (!systemDrive)
        return logFailed(L"GetSystemDrive");
    logFetched(L"system drive");

    for (const auto& [name, freeSpace] : *drives) {
        const bool isPrimary = startsWithNoCase(*systemDrive + L'\\', name);
        root["volumes"].append(
            toJson({{L"isPrimary", isPrimary ? L"true" : L"false"}, {L"name", name}, {L"freeSpaceInGB", freeSpace}}));
    }
}

void addMemory(Json::Value& root)
{
    if (setText(root, "ramInGB", MemoryUtils::GetMachineRAM().value_or(L"")))
        logFetched(L"machine RAM");
    else
        logFailed(L"GetMachineRAM");
}

void addInstructionSet(Json::Value& processor)
{
    const auto instructions =
        HardwareUtils::GetSIMDInstructionSet(OSUtils::IsArm64() ? OSArchitecture::Arm64 : OSArchitecture::X64);
    if (!instructions)
        return logFailed(L" HW SIMD details");

    if (instructions->features.empty())
        kHardwareLog.debug(L"HardwareUtils::FetchHardwareSummary | Instruction set list is empty");
    for (const std::wstring& feature : instructions->features)
        processor["instructionSet"].append(toUTF8String(feature));
    setText(processor, "vendorName", instructions->vendor);
    logFetched(L"HW SIMD details");
}

void addProcessor(Json::Value& root)
{
    const auto answer = queryInTime(&CPUUtils::GetCPUDetails);
    if (!answer)
        kHardwareLog.error(L"In CPUUtils::GetCPUDetails. Timed out!!! ");
    const PropertyMap details = answer.value_or(PropertyMap());
    if (details.empty())
        return logFailed(L"GetCPUDetails");
    logFetched(L"CPU details");
    addInstructionSet(root["processor"] = toJson(details));
}

void addDpiRatio(Json::Value& root)
{
    float ratio = 1.0F;
    const HWND desktop = GetDesktopWindow();
    if (const HDC screen = GetDC(desktop)) {
        ratio = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX)) / kStandardDpi;
        ReleaseDC(desktop, screen);
    }
    setText(root, "dpiRatio", HardwareUtils::FormatDecimal(ratio));
    logFetched(L"machine DPI");
}

void addDisplays(Json::Value& root)
{
    const std::optional<HardwareUtils::GpuDetails> graphics = HardwareUtils::GetGPUDetails();
    if (!graphics)
        return logFailed(L"GetGPUDetails");
    logFetched(L"GPU details");

    setText(root, "directXVersion", graphics->directXVersion);
    for (const PropertyMap& display : graphics->displays) {
        if (!display.empty())
            root["displays"].append(toJson(display));
    }
}

void addDesktopAppVersion(Json::Value& root)
{
    std::optional<std::wstring> program = OSUtils::GetFolderPathById(FolderId::DesktopApp);
    if (program && FileUtils::AppendPath(*program, L"KRQ\\Quarrendel.exe") && FileUtils::PathExists(*program) &&
        setText(root, "krqVersion", FileUtils::GetFileVersionString(*program).value_or(L"")))
        logFetched(L"KRQ path");
}

/// What was added before an exception stays.
void FetchAdditionalSummary(Json::Value& root) noexcept
{
    try {
        addVolumes(root);
        addMemory(root);
        addProcessor(root);
        addDpiRatio(root);
        addDisplays(root);
        addDesktopAppVersion(root);
    } catch (...) {
        kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Exception in fetching additional summary.");
    }
}

std::wstring measureMachine()
{
    Json::Value root;
    addOperatingSystem(root);
    addSystem(root);
    FetchAdditionalSummary(root);
    return fromUTF8String(Json::FastWriter().write(root));
}

/// Empty when there is no temporary folder.
std::wstring summaryFolder()
{
    const std::optional<std::wstring> temp = OSUtils::GetTempFolderPath();
    return temp ? FileUtils::JoinPath(*temp, L"Quarrendel\\KRQ") : L"";
}

std::optional<std::wstring> readMarker(const std::wstring& folder)
{
    const std::wstring marker = FileUtils::JoinPath(folder, L"HWCheckMarker.trace");
    if (folder.empty() || !FileUtils::PathExists(marker))
        return std::nullopt;
    LogChannel(L"Felko", L"checkHardwareRequirements").info(L"Loading local file HWCheckMarker.trace...");
    return FileUtils::ReadFileContent(marker);
}

bool isRealFolder(const UniqueFile& folder)
{
    BY_HANDLE_FILE_INFORMATION information{};
    constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return folder && GetFileInformationByHandle(folder.get(), &information) &&
           (information.dwFileAttributes & kKind) == FILE_ATTRIBUTE_DIRECTORY;
}

/// The system account's temporary folder is every user's, and any of them could put a link where one of our folders
/// belongs, to send the write elsewhere. So each folder is made and checked one at a time, and held open without
/// leave to delete it, so that nobody can rename or replace it until the copy is written.
void leaveCopy(const std::wstring& folder, const std::wstring& summary)
{
    std::vector<UniqueFile> held;
    for (const std::wstring& path : {FileUtils::GetParentDirectory(folder).value_or(L""), folder}) {
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Failed to create directory at path %s",
                                      folder);
        held.push_back(::openFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        if (!isRealFolder(held.back()) || FileUtils::GetReparsePointState(path, false) != ReparsePointState::None)
            return kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. No copy is left, since %s is not a "
                                      L"folder of its own",
                                      path);
    }

    const std::wstring copy = FileUtils::JoinPath(folder, L"hardwareConfig.json");
    if (FileUtils::GetReparsePointState(copy, false) != ReparsePointState::None)
        kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. No copy is left, since %s is a link", copy);
    else if (!FileUtils::CreateFileWithContentAtPath(copy, summary))
        logFailed(L"CreateFileWithContentAtPath");
}

} // namespace

std::optional<std::wstring> HardwareUtils::FetchHardwareSummary() noexcept
{
    kHardwareLog.info(L"Inside HardwareUtils::FetchHardwareSummary");
    try {
        const std::wstring folder = summaryFolder();
        std::optional<std::wstring> summary = readMarker(folder);
        if (!summary) {
            summary = measureMachine();
            leaveCopy(folder, *summary);
        }
        return summary;
    } catch (...) {
        kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Exception in fetching summary.");
        return std::nullopt;
    }
}
