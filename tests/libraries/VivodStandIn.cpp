// Stands in for VIVOD.dll, as Wine has no app packages. See support/AppPackages.h.

#include "core/text/Strings.h"
#include "platform/uwp/UwpSideLibrary.h"
#include "support/VivodState.h"

#include <cstring>
#include <vector>

#define EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr std::uint32_t kBadArgument = 1;

test::VivodState state;
std::vector<void*> userList;

std::uint32_t outcome(std::uint32_t* windowsError, wchar_t** errorText)
{
    if (state.failureCode != 0 && state.windowsError != 0) {
        *windowsError = state.windowsError;
        *errorText = _wcsdup(L"the store is away");
    }
    return state.failureCode;
}

} // namespace

EXPORT test::VivodState* standInState()
{
    return &state;
}

EXPORT std::uint32_t vivodGetPackageFullName(const wchar_t* name, const wchar_t* version, const wchar_t* architecture,
                                             const wchar_t* publisher, const wchar_t* resourceId, wchar_t* buffer,
                                             std::uint32_t* length)
{
    if (!*name)
        return kBadArgument;
    const std::wstring fullName = concat(name, L"_", version, L"_", architecture, L"_", resourceId, L"_", publisher);
    if (*length <= fullName.size()) {
        *length = fullName.size() + 1;
        return Vivod::kBufferTooSmall;
    }
    buffer[fullName.copy(buffer, fullName.size())] = L'\0';
    return Vivod::kSuccess;
}

EXPORT std::uint32_t vivodIsPackageInstalledForCurrentUser(const wchar_t*, bool* installed, std::uint32_t* windowsError,
                                                           wchar_t** errorText)
{
    *installed = state.installedForCurrentUser;
    return outcome(windowsError, errorText);
}

EXPORT std::uint32_t vivodIsPackageInstalledForAnyUser(const wchar_t*, bool* installed, std::uint32_t* windowsError,
                                                       wchar_t** errorText)
{
    *installed = state.installedForCurrentUser || state.otherUsers > 0;
    return outcome(windowsError, errorText);
}

EXPORT std::uint32_t vivodGetInstalledPackageUsers(const wchar_t*, void*** users, std::uint32_t* windowsError,
                                                   wchar_t** errorText)
{
    userList.assign(state.otherUsers + (state.installedForCurrentUser ? 1 : 0), &state);
    userList.push_back(nullptr);
    *users = userList.data();
    return outcome(windowsError, errorText);
}

EXPORT void vivodInstallPackage() {}
EXPORT void vivodUninstallPackage() {}
EXPORT void vivodIsPackageWithFamilyNameInstalledForCurrentUser() {}
EXPORT void vivodLaunchPackage() {}
EXPORT void vivodGetPackageFamilyName() {}
EXPORT void vivodRegisterPackage() {}
