#include "platform/hardware/HardwareSummary.h"

#include "core/FileIO.h"
#include "core/sync/AbandonableCall.h"
#include "core/sync/Clock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/HeldFolders.h"
#include "platform/fs/PlainFiles.h"
#include "platform/hardware/HardwareProbes.h"

#include <json/json.h>

namespace {

/// A probe that asks a service or loads a library, which may never answer. The summary goes on without what it gives
/// too late, and the thread that it leaves behind keeps what it holds, the loader's lock included.
struct BoundedProbe {
    const wchar_t* name;
    std::chrono::seconds limit;
};

constexpr BoundedProbe kSystemProbe{L"HardwareUtils::GetSystemInfo", 10s};
constexpr BoundedProbe kProcessorProbe{L"CPUUtils::GetCPUDetails", 10s};
constexpr BoundedProbe kInstructionSetProbe{L"HardwareUtils::GetSIMDInstructionSet", 10s};
constexpr BoundedProbe kDisplayProbe{L"HardwareUtils::GetGPUDetails", 30s};
constexpr BoundedProbe kVersionProbe{L"FileUtils::GetFileVersionString", 10s};

constexpr float kStandardDpi = 96.0F;

/// Leaves the summary unfinished: the run that wanted it has stopped.
struct Stopped {};

/// The horizontal DPI of the desktop window's display context divided by 96; 1 when there is no context.
///
/// The first use of the display in a process runs a one-time set-up that loads the display driver, and so waits for
/// the loader's lock. The libraries that the management service and the diagnostics load open display contexts in their
/// start routines, which run under that lock, and so wait for that set-up. Were the set-up begun here while a probe's
/// thread loads one of them, each thread would wait for the other for good, and with the loader held no thread of the
/// process could start or end again. So this is read before the summary starts any probe's thread: the set-up is then
/// done, on this thread alone, before any of them can need it.
float readDpiRatio() noexcept
{
    float ratio = 1.0F;
    const HWND desktop = GetDesktopWindow();
    if (const HDC screen = GetDC(desktop)) {
        ratio = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX)) / kStandardDpi;
        ReleaseDC(desktop, screen);
    }
    return ratio;
}

/// The measurements of one summary, each given up at once when `stop` is set. It begins with the display, before any
/// probe's thread exists.
class Survey {
public:
    explicit Survey(const Event* stop) noexcept : stop_(stop), dpiRatio_(readDpiRatio()) {}

    float dpiRatio() const noexcept { return dpiRatio_; }

    /// Empty when the probe did not answer within its limit. Throws Stopped.
    template <typename Result>
    std::optional<Result> ask(const BoundedProbe& probe, std::function<Result()> measure) const
    {
        std::optional<Result> answer = callAbandonably<Result>(probe.limit, std::move(measure), stop_);
        checkStop();
        if (!answer)
            kHardwareLog.error(L"In %s. Timed out!!! ", probe.name);
        return answer;
    }

    /// For a probe whose own answer may be empty.
    template <typename Result>
    std::optional<Result> askFor(const BoundedProbe& probe, std::optional<Result> (*measure)()) const
    {
        return ask<std::optional<Result>>(probe, measure).value_or(std::nullopt);
    }

    void checkStop() const
    {
        if (stop_ && stop_->isSet())
            throw Stopped();
    }

private:
    const Event* stop_;
    float dpiRatio_;
};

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

void addSystem(Json::Value& root, const Survey& survey)
{
    const std::optional<PropertyMap> system = survey.askFor(kSystemProbe, &HardwareUtils::GetSystemInfo);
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

std::optional<HardwareUtils::InstructionSet> instructionSetOfThisProcessor()
{
    return HardwareUtils::GetSIMDInstructionSet(OSUtils::IsArm64() ? OSArchitecture::Arm64 : OSArchitecture::X64);
}

void addInstructionSet(Json::Value& processor, const Survey& survey)
{
    const auto instructions = survey.askFor(kInstructionSetProbe, instructionSetOfThisProcessor);
    if (!instructions)
        return logFailed(L" HW SIMD details");

    if (instructions->features.empty())
        kHardwareLog.debug(L"HardwareUtils::FetchHardwareSummary | Instruction set list is empty");
    for (const std::wstring& feature : instructions->features)
        processor["instructionSet"].append(toUTF8String(feature));
    setText(processor, "vendorName", instructions->vendor);
    logFetched(L"HW SIMD details");
}

void addProcessor(Json::Value& root, const Survey& survey)
{
    const PropertyMap details =
        survey.ask<PropertyMap>(kProcessorProbe, &CPUUtils::GetCPUDetails).value_or(PropertyMap());
    if (details.empty())
        return logFailed(L"GetCPUDetails");
    logFetched(L"CPU details");
    addInstructionSet(root["processor"] = toJson(details), survey);
}

void addDpiRatio(Json::Value& root, const Survey& survey)
{
    setText(root, "dpiRatio", HardwareUtils::FormatDecimal(survey.dpiRatio()));
    logFetched(L"machine DPI");
}

/// On a thread of its own, which is never in the multithreaded apartment that the diagnostics cannot use.
void addDisplays(Json::Value& root, const Survey& survey)
{
    const std::optional<HardwareUtils::GpuDetails> graphics =
        survey.askFor(kDisplayProbe, &HardwareUtils::GetGPUDetails);
    if (!graphics)
        return logFailed(L"GetGPUDetails");
    logFetched(L"GPU details");

    setText(root, "directXVersion", graphics->directXVersion);
    for (const PropertyMap& display : graphics->displays) {
        if (!display.empty())
            root["displays"].append(toJson(display));
    }
}

/// A version is read through the loader.
std::optional<std::wstring> desktopAppVersion()
{
    std::optional<std::wstring> program = OSUtils::GetFolderPathById(FolderId::DesktopApp);
    if (!program || !FileUtils::AppendPath(*program, L"KRQ\\Quarrendel.exe") || !FileUtils::PathExists(*program))
        return std::nullopt;
    return FileUtils::GetFileVersionString(*program);
}

void addDesktopAppVersion(Json::Value& root, const Survey& survey)
{
    const std::wstring version = survey.askFor(kVersionProbe, desktopAppVersion).value_or(L"");
    if (setText(root, "krqVersion", version))
        logFetched(L"KRQ path");
}

/// What was added before an exception stays. Throws Stopped.
void FetchAdditionalSummary(Json::Value& root, const Survey& survey)
{
    try {
        addVolumes(root);
        survey.checkStop();
        addMemory(root);
        survey.checkStop();
        addProcessor(root, survey);
        survey.checkStop();
        addDpiRatio(root, survey);
        survey.checkStop();
        addDisplays(root, survey);
        addDesktopAppVersion(root, survey);
    } catch (const Stopped&) {
        throw;
    } catch (...) {
        kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Exception in fetching additional summary.");
    }
}

/// Throws Stopped.
std::wstring measureMachine(const Survey& survey)
{
    Json::Value root;
    addOperatingSystem(root);
    addSystem(root, survey);
    FetchAdditionalSummary(root, survey);
    return fromUTF8String(Json::FastWriter().write(root));
}

constexpr std::wstring_view kSummaryFolder = L"Quarrendel\\KRQ";

std::optional<std::wstring> readMarker(const std::wstring& temp)
{
    const std::wstring marker = FileUtils::JoinPath(FileUtils::JoinPath(temp, kSummaryFolder), L"HWCheckMarker.trace");
    if (temp.empty() || !FileUtils::PathExists(marker))
        return std::nullopt;
    LogChannel(L"Felko", L"checkHardwareRequirements").info(L"Loading local file HWCheckMarker.trace...");
    return FileUtils::ReadFileContent(marker);
}

/// Any user may have put a link, or another name of a file of theirs, where the copy belongs. So the file is opened
/// itself, never what it leads to, and the handle that is written through is the one that was checked.
void writeCopy(const std::wstring& path, const std::wstring& summary)
{
    const UniqueFile file = ::openFile(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file)
        return logFailed(L"CreateFileWithContentAtPath");
    if (!isPlainFileOfOneName(file.get()))
        return kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. No copy is left, since %s is a link", path);

    const std::optional<std::string> bytes = StringUtils::NativeToUTF8(summary);
    if (!bytes || !SetEndOfFile(file.get()) || !writeAll(file, *bytes))
        return logFailed(L"CreateFileWithContentAtPath");
    FlushFileBuffers(file.get());
}

/// The system account's temporary folder is every user's, and any of them could put a link where one of our folders
/// belongs, to send the write elsewhere. So the folders are held until the copy is written.
void leaveCopy(const std::wstring& temp, const std::wstring& summary)
{
    const HeldFolders folders = HeldFolders::make(temp, kSummaryFolder);
    if (folders.refusal() == HeldFolders::Refusal::NotMade)
        return kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Failed to create directory at path %s",
                                  folders.path());
    if (!folders)
        return kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. No copy is left, since %s is not a "
                                  L"folder of its own",
                                  folders.refused());

    writeCopy(FileUtils::JoinPath(folders.path(), L"hardwareConfig.json"), summary);
}

} // namespace

std::optional<std::wstring> HardwareUtils::FetchHardwareSummary(const Event* stop) noexcept
{
    kHardwareLog.info(L"Inside HardwareUtils::FetchHardwareSummary");
    try {
        const std::wstring temp = OSUtils::GetTempFolderPath().value_or(L"");
        std::optional<std::wstring> summary = readMarker(temp);
        if (!summary) {
            summary = measureMachine(Survey(stop));
            leaveCopy(temp, *summary);
        }
        return summary;
    } catch (const Stopped&) {
        kHardwareLog.info(L"In HardwareUtils::FetchHardwareSummary. Stopped before the summary was complete.");
        return std::nullopt;
    } catch (...) {
        kHardwareLog.error(L"In HardwareUtils::FetchHardwareSummary. Exception in fetching summary.");
        return std::nullopt;
    }
}
