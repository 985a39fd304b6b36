#include "db/LumWrapper.h"

#include "core/sync/NamedLock.h"
#include "core/text/Strings.h"
#include "db/LumDBCommunicator.h"
#include "platform/fs/FileUtils.h"

#include <map>
#include <memory>

namespace LumWrapper {
namespace {

/// The open connections of all threads. Opening and closing, which can wait for a busy file, happen outside its lock.
class LumHandleMap {
public:
    LumDBHandle add(std::unique_ptr<LumDBCommunicator> communicator)
    {
        const NamedLockGuard guard(lock_);
        const LumDBHandle handle{++lastHandle_};
        connections_.emplace(handle, std::move(communicator));
        return handle;
    }

    LumDBCommunicator* find(LumDBHandle handle)
    {
        const NamedLockGuard guard(lock_);
        const auto entry = connections_.find(handle);
        return entry == connections_.end() ? nullptr : entry->second.get();
    }

    std::unique_ptr<LumDBCommunicator> take(LumDBHandle handle)
    {
        const NamedLockGuard guard(lock_);
        auto entry = connections_.extract(handle);
        return entry ? std::move(entry.mapped()) : nullptr;
    }

private:
    NamedLock lock_{L"LumHandleMap"};
    std::map<LumDBHandle, std::unique_ptr<LumDBCommunicator>> connections_;
    std::uint64_t lastHandle_ = 0;
};

LumHandleMap handleMap;

constexpr struct {
    int sqliteResult;
    LumDBError error;
} kErrors[] = {
    {SQLITE_OK, LumDBError::Success},
    {SQLITE_ROW, LumDBError::Success},
    {SQLITE_DONE, LumDBError::Success},
    {SQLITE_NOMEM, LumDBError::OutOfMemory},
    {SQLITE_IOERR, LumDBError::InputOutput},
    {SQLITE_FULL, LumDBError::InputOutput},
    {SQLITE_CORRUPT, LumDBError::Damaged},
    {SQLITE_CONSTRAINT, LumDBError::Constraint},
    {SQLITE_NOTFOUND, LumDBError::NotFound},
    {SQLITE_EMPTY, LumDBError::NotFound},
    {SQLITE_PERM, LumDBError::AccessDenied},
    {SQLITE_AUTH, LumDBError::AccessDenied},
    {SQLITE_BUSY, LumDBError::Busy},
    {SQLITE_READONLY, LumDBError::ReadOnly},
    {SQLITE_CANTOPEN, LumDBError::CannotOpen},
    {SQLITE_NOTADB, LumDBError::NotADatabase},
    {SQLITE_MISMATCH, LumDBError::TypeMismatch},
    {SQLITE_FORMAT, LumDBError::BadFormat},
};

} // namespace

LumResult<LumDBHandle> openDB(LumOpenMode mode)
{
    auto communicator = std::make_unique<LumDBCommunicator>();
    const LumDBError status = communicator->openDatabase(mode);
    return {status, status == LumDBError::Success ? handleMap.add(std::move(communicator)) : LumDBHandle::None};
}

LumDBError closeDB(LumDBHandle handle)
{
    if (handle == LumDBHandle::None)
        return LumDBError::BadArgument;
    return handleMap.take(handle) ? LumDBError::Success : LumDBError::UnknownHandle;
}

LumDBCommunicator* getCommunicator(LumDBHandle handle)
{
    return handleMap.find(handle);
}

LumDBError toLumDBError(int sqliteResult) noexcept
{
    for (const auto& entry : kErrors) {
        if (entry.sqliteResult == sqliteResult)
            return entry.error;
    }
    return LumDBError::Other;
}

LumResult<ProductStatus> isProductInstalled(LumDBHandle handle, const ProductRowKey& product)
{
    LumDBCommunicator* const communicator = getCommunicator(handle);
    if (!communicator)
        return {LumDBError::UnknownHandle, ProductStatus::Missing};

    const LumResult<ProductStatus> stored = communicator->getProductInstallStatus(product);
    if (!stored.ok())
        return stored;

    const LumResult<std::wstring> folder = communicator->getProductMetaInfo(product, kInstallDirMetaKey);
    if (isFailure(folder.status) || FileUtils::PathExists(folder.value))
        return {folder.status, stored.value};
    return {LumDBError::NotFound, ProductStatus::Missing};
}

LumResult<std::wstring> getProductMetaInfo(LumDBHandle handle, const ProductRowKey& product, LumProductMetaKey key)
{
    return getProductMetaInfoForKey(handle, product, productMetaKeyText(key));
}

LumResult<std::wstring> getProductMetaInfoForKey(LumDBHandle handle, const ProductRowKey& product,
                                                 std::wstring_view key)
{
    LumDBCommunicator* const communicator = getCommunicator(handle);
    if (!communicator)
        return {LumDBError::UnknownHandle};
    return communicator->getProductMetaInfo(product, key);
}

LumResult<std::wstring> getInstalledProductVersions(LumDBHandle handle, const std::wstring& sapCode,
                                                    ProcessorFamily family, std::wstring_view languageFilter)
{
    LumDBCommunicator* const communicator = getCommunicator(handle);
    if (!communicator)
        return {LumDBError::UnknownHandle};

    const auto [status, recorded] = communicator->getInstalledProductVersions(sapCode, family, languageFilter);
    if (isFailure(status))
        return {status};

    std::vector<std::wstring> versions;
    for (const std::wstring& version : recorded) {
        const LumResult<ProductStatus> installed = isProductInstalled(handle, {sapCode, version, family});
        if (isFailure(installed.status))
            return {installed.status};
        if (installed.ok())
            versions.push_back(version);
    }
    return {versions.empty() ? LumDBError::NotFound : LumDBError::Success, joinStrings(versions, L",")};
}

} // namespace LumWrapper
