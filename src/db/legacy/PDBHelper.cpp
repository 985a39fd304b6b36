#include "db/legacy/PDBHelper.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "db/DatabaseFiles.h"
#include "db/legacy/LegacyFiles.h"
#include "db/legacy/PayloadDatabase.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"PDBHelper"};

} // namespace

PDBHelper::PDBHelper(LegacyOpenMode mode)
{
    LegacyResult<LegacyDbHandle> opened = openPayloadDatabase(mode);
    handle_ = std::move(opened.value);
    if (!succeeded(opened.status)) {
        kLog.warn(L"Failed to open PDB database. Error code : %d", status_);
        isDatabaseMissing_ = isSharedDatabaseMissing(kPayloadDatabaseName);
    }
}

PDBHelper::~PDBHelper()
{
    if (!succeeded(closeLegacyDatabase(handle_)))
        kLog.warn(L"Failed to close PDB database. Error code : %d", status_);
}

bool PDBHelper::addProduct(const std::wstring& payloadId, const std::wstring& family, const std::wstring& name,
                           const std::wstring& version)
{
    status_ =
        addPayload(handle_, {toUTF8String(payloadId), toUTF8String(family), toUTF8String(name), toUTF8String(version)});
    if (!isFailure(status_))
        return true;
    kLog.warn(L"Error in adding product with zervacode:%s, productfamily:%s, productname:%s, productversion:%s "
              L"Error code: %d",
              payloadId, family, name, version, status_);
    return false;
}

bool PDBHelper::markInstalled(const std::wstring& payloadId)
{
    if (succeeded(setPayloadInstallState(handle_, toUTF8String(payloadId), PayloadState::Installed)))
        return true;
    kLog.warn(L"Failed to set install state for product:%s Error code: %d", payloadId, status_);
    return false;
}

bool PDBHelper::removeProduct(const std::wstring& payloadId)
{
    if (succeeded(removePayload(handle_, toUTF8String(payloadId))))
        return true;
    kLog.warn(L"Error in removing product with zervacode:%s Error code: %d", payloadId, status_);
    return false;
}

bool PDBHelper::addDependency(const std::wstring& payloadId, const std::wstring& tovuCode)
{
    if (succeeded(
            addPayloadDependency(handle_, toUTF8String(payloadId), DependencyType::Required, toUTF8String(tovuCode))))
        return true;
    kLog.warn(L"Error in adding dependency with Tovuzervacode: %s JVZervaCode: %s Error code: %d", tovuCode, payloadId,
              status_);
    return false;
}

bool PDBHelper::removeDependency(const std::wstring& payloadId, const std::wstring& tovuCode)
{
    if (succeeded(removePayloadDependencies(handle_, toUTF8String(payloadId), DependencyType::Required,
                                            toUTF8String(tovuCode))))
        return true;
    kLog.warn(L"Error in removing dependency with Tovuzervacode: %s JVZervaCode: %s Error code: %d", tovuCode,
              payloadId, status_);
    return false;
}

std::optional<std::size_t> PDBHelper::countDependencies(const std::wstring& payloadId)
{
    const auto dependencies = getPayloadDependencies(handle_, toUTF8String(payloadId), DependencyType::Required);
    status_ = dependencies.status;
    if (!isFailure(status_))
        return dependencies.value.size();
    kLog.warn(L"Error in getting dependencies of zervacode:%s Error code: %d", payloadId, status_);
    return std::nullopt;
}

std::optional<std::uint32_t> PDBHelper::countInstalledDependants(const std::wstring& tovuCode)
{
    std::uint32_t count = 0;
    const auto countIfInstalled = [&](const std::string& dependant) {
        const auto [status, state] = getPayloadInstallState(handle_, dependant);
        count += state != PayloadState::NotInstalled;
        return isFailure(status) ? status : LegacyDbStatus::Success;
    };

    bool isCountKnown = true;
    for (const DependencyType type :
         {DependencyType::Critical, DependencyType::Required, DependencyType::Recommended}) {
        const auto dependants = getPayloadDependants(handle_, toUTF8String(tovuCode), type);
        status_ = dependants.ok() ? forEachUntilFailure(dependants.value, countIfInstalled) : dependants.status;
        if (isFailure(status_)) {
            kLog.warn(L"Error in getting dependencies of zervacode:%s dependencytype: %d Error code: %d", tovuCode,
                      type, status_);
        }
        isCountKnown = isCountKnown && !isUnanswered();
    }
    return isCountKnown ? std::optional(count) : std::nullopt;
}

std::optional<bool> PDBHelper::isInstalled(const std::wstring& payloadId)
{
    const auto [status, state] = getPayloadInstallState(handle_, toUTF8String(payloadId));
    status_ = status;
    return isUnanswered() ? std::nullopt : std::optional(state != PayloadState::NotInstalled);
}

bool PDBHelper::succeeded(LegacyDbStatus status) noexcept
{
    status_ = status;
    return status == LegacyDbStatus::Success;
}

bool PDBHelper::isUnanswered() const noexcept
{
    return isFailure(status_) && !isDatabaseMissing_;
}
