#include "platform/uwp/FelkoUWPHelper.h"

#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/uwp/ScheduledTasks.h"
#include "platform/uwp/UwpSideLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr wchar_t kHelperProgram[] = L"DUZovazu.exe";
constexpr wchar_t kSideLibrary[] = L"VIVOD.dll";
constexpr wchar_t kTaskNamePrefix[] = L"ZervaVyAppRegistration-";

/// For the separators, the publisher's id and the terminator.
constexpr std::size_t kFullNameExtra = 20;

/// What a call answers when the library is not loaded.
constexpr std::uint32_t kNotLoaded = ERROR_PROC_NOT_FOUND;

std::wstring besideThisLibrary(std::wstring_view name)
{
    return FileUtils::JoinPath(getModuleFolder(), name);
}

template <typename Function, typename... Args>
std::uint32_t callExport(const NativeLibrary& library, const char* name, Args... args)
{
    Function* const function = library.find<Function>(name);
    return function ? function(args...) : kNotLoaded;
}

struct ErrorDetails {
    std::uint32_t windowsError = 0;
    wchar_t* text = nullptr;

    ErrorDetails() = default;
    ErrorDetails(const ErrorDetails&) = delete;
    ErrorDetails& operator=(const ErrorDetails&) = delete;

    ~ErrorDetails()
    {
        if (*this)
            std::free(text);
    }

    explicit operator bool() const noexcept { return windowsError != 0 && text; }
};

} // namespace

FelkoUWPHelper::FelkoUWPHelper(Mode mode)
{
    if (mode == Mode::Library) {
        if (!loadUwpLibrary())
            throw std::exception();
        return;
    }
    helperProgramPath_ = besideThisLibrary(kHelperProgram);
    if (!FileUtils::PathExists(helperProgramPath_)) {
        kUwpLog.error(L"Failed to find duzovazu.exe from path %s", helperProgramPath_);
        throw std::exception();
    }
}

bool FelkoUWPHelper::loadUwpLibrary()
{
    const std::wstring path = besideThisLibrary(kSideLibrary);
    if (!uwpLibrary_.load(path)) {
        kUwpLog.error(L"Failed to load jvuwp dll from path %s", path);
        return false;
    }
    if (!std::ranges::all_of(Vivod::kExports, [this](const char* name) { return uwpLibrary_.find<void()>(name); })) {
        kUwpLog.error(L"Failed to load function from VIVOD DLL from path %s", path);
        return false;
    }
    return true;
}

std::optional<PropertyMap> FelkoUWPHelper::readChildValues(const std::wstring& xml)
{
    XMLParser parser;
    if (!parser.initWithXMLString(xml))
        return std::nullopt;
    PropertyMap values;
    for (const XMLNode& child : parser.getRootNode().childElements())
        values[child.name()] = child.text();
    return values;
}

std::optional<PropertyMap> FelkoUWPHelper::readPackage(const std::wstring& xml)
{
    std::optional<PropertyMap> values = readChildValues(xml);
    if (!values)
        kUwpLog.error(L"Invalid XML: %s", xml);
    return values;
}

std::optional<std::wstring> FelkoUWPHelper::getPackageFullName(const std::wstring& packageXml) const
{
    PropertyMap package = readChildValues(packageXml).value_or(PropertyMap());
    const std::wstring& name = package[L"Name"];
    const std::wstring& version = package[L"Version"];
    const std::wstring& architecture = package[L"ProcessorArchitecture"];

    std::wstring buffer;
    auto length = static_cast<std::uint32_t>(name.size() + version.size() + architecture.size() + kFullNameExtra);
    const auto ask = [&] {
        buffer.assign(length, L'\0');
        return callExport<Vivod::GetPackageFullName>(
            uwpLibrary_, "vivodGetPackageFullName", name.c_str(), version.c_str(), architecture.c_str(),
            package[L"Publisher"].c_str(), package[L"ResourceId"].c_str(), buffer.data(), &length);
    };

    std::uint32_t code = ask();
    if (code == Vivod::kBufferTooSmall)
        code = ask();
    if (code != Vivod::kSuccess) {
        kUwpLog.error(L"failed to create package full name from package info xml: %s", packageXml);
        return std::nullopt;
    }
    return buffer.substr(0, buffer.find(L'\0'));
}

UwpInstallState FelkoUWPHelper::isPackageInstalled(const std::wstring& packageXml, bool forAnyUser) const
{
    const std::optional<std::wstring> fullName = getPackageFullName(packageXml);
    if (!fullName) {
        kUwpLog.error(L"packageFullName could not be found for UWP app in XML %s", packageXml);
        return UwpInstallState::NoFullName;
    }

    bool installed = false;
    ErrorDetails details;
    const std::uint32_t code = callExport<Vivod::IsPackageInstalled>(
        uwpLibrary_, forAnyUser ? "vivodIsPackageInstalledForAnyUser" : "vivodIsPackageInstalledForCurrentUser",
        fullName->c_str(), &installed, &details.windowsError, &details.text);

    if (code == Vivod::kSuccess && installed) {
        kUwpLog.info(L"Product with appFullName: %s is installed", *fullName);
        return UwpInstallState::Installed;
    }
    if (code == Vivod::kSuccess)
        kUwpLog.info(L"Product with appFullName: %s is not installed", *fullName);
    else if (details)
        kUwpLog.error(
            L"Failed to get install status for uwp app %s with uwpcode %d (windows error details code = (%d), "
            L"error = (%s)",
            *fullName, code, details.windowsError, details.text);
    else
        kUwpLog.error(L"Failed to get install status for uwp app %s with uwpcode %d", *fullName, code);
    return UwpInstallState::NotInstalled;
}

std::optional<std::uint32_t> FelkoUWPHelper::getInstalledUserCount(const std::wstring& packageXml) const
{
    const std::optional<std::wstring> fullName = getPackageFullName(packageXml);
    if (!fullName) {
        kUwpLog.warn(L"failed to create package full name from package info xml: %s", packageXml);
        return std::nullopt;
    }

    void** users = nullptr;
    ErrorDetails details;
    const std::uint32_t code = callExport<Vivod::GetInstalledPackageUsers>(
        uwpLibrary_, "vivodGetInstalledPackageUsers", fullName->c_str(), &users, &details.windowsError, &details.text);

    if (code == Vivod::kSuccess) {
        std::uint32_t count = 0;
        while (users && users[count])
            ++count;
        return count;
    }
    if (details)
        kUwpLog.error(L"Failed to get user count with uwpcode %d for installed UWP app name '%s' with code - %d error "
                      L"detail - %s",
                      code, *fullName, details.windowsError, details.text);
    else
        kUwpLog.error(L"Failed to get user count with uwpcode %d for installed UWP app name '%s' ", code, *fullName);
    return std::nullopt;
}

std::optional<std::wstring> FelkoUWPHelper::fullNameForTask(const std::wstring& packageXml) const
{
    if (!readPackage(packageXml))
        return std::nullopt;
    std::optional<std::wstring> fullName = getPackageFullName(packageXml);
    if (!fullName)
        kUwpLog.error(L"package full name not provided");
    return fullName;
}

bool FelkoUWPHelper::scheduleRegistrationAtLogon(const std::wstring& packageXml) const
{
    const std::optional<std::wstring> fullName = fullNameForTask(packageXml);
    if (!fullName)
        return false;
    const std::wstring task = kTaskNamePrefix + *fullName;
    if (!createLogonTask(task, besideThisLibrary(kHelperProgram),
                         L"--command=VIVOD_REGISTER_PACKAGE_FOR_CURRENT_USER --packageFullName=" + *fullName)) {
        kUwpLog.error(L"Failed to create scheduler task %s", task);
        return false;
    }
    return true;
}

bool FelkoUWPHelper::removeRegistrationTask(const std::wstring& packageXml) const
{
    const std::optional<std::wstring> fullName = fullNameForTask(packageXml);
    if (!fullName)
        return false;
    const std::wstring task = kTaskNamePrefix + *fullName;
    if (!deleteScheduledTask(task)) {
        kUwpLog.error(L"Failed to remove scheduler task %s", task);
        return false;
    }
    return true;
}
