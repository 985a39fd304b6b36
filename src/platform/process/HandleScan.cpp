#include "platform/process/HandleScan.h"

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "platform/process/ProcessAccess.h"
#include "platform/system/QueryText.h"

#include <winternl.h>

#include <memory>
#include <span>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The system's extended handle table, which MinGW does not declare: a header, and then its entries.
constexpr auto kSystemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);

struct HandleTableHeader {
    ULONG_PTR count;
    ULONG_PTR reserved;
};

struct HandleTableEntry {
    void* object;
    ULONG_PTR processId;
    HANDLE value;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};

/// Shared by the scanning thread and its workers, of which only the newest takes further handles.
class Scan {
public:
    Scan(std::vector<OpenHandle> handles, HandleLookUp lookUp)
        : handles_(std::move(handles)), lookUp_(std::move(lookUp))
    {
    }

    /// The number of the worker that is to take over.
    unsigned replaceWorker()
    {
        const NamedLockGuard guard(lock_);
        lookUpBegan_.reset();
        return ++currentWorker_;
    }

    void work(unsigned worker)
    {
        while (const OpenHandle* handle = take(worker)) {
            if (auto path = lookUp_(*handle)) {
                const NamedLockGuard guard(lock_);
                files_.push_back({handle->processId, std::move(*path)});
            }
        }
    }

    /// How long the current look-up may still take.
    std::chrono::milliseconds timeLeft()
    {
        const NamedLockGuard guard(lock_);
        const auto now = SteadyClock::now();
        return std::chrono::ceil<std::chrono::milliseconds>(lookUpBegan_.value_or(now) + kLookUpLimit - now);
    }

    std::vector<OpenFileName> takeFiles()
    {
        const NamedLockGuard guard(lock_);
        return std::exchange(files_, {});
    }

private:
    const OpenHandle* take(unsigned worker)
    {
        const NamedLockGuard guard(lock_);
        if (worker != currentWorker_ || next_ == handles_.size())
            return nullptr;
        lookUpBegan_ = SteadyClock::now();
        return &handles_[next_++];
    }

    const std::vector<OpenHandle> handles_;
    const HandleLookUp lookUp_;

    NamedLock lock_{L"HandleScan"};
    unsigned currentWorker_ = 0;
    std::size_t next_ = 0;
    std::optional<SteadyClock::time_point> lookUpBegan_;
    std::vector<OpenFileName> files_;
};

bool endsWithoutHanging(const UniqueHandle& worker, Scan& scan)
{
    for (auto left = scan.timeLeft(); left.count() > 0; left = scan.timeLeft()) {
        if (WaitForSingleObject(worker.get(), toWaitTime(left)) != WAIT_TIMEOUT)
            return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<OpenHandle>> listOpenHandles()
{
    std::vector<std::byte> table(sizeof(HandleTableHeader) + sizeof(HandleTableEntry));
    ULONG needed = 0;
    const auto read = [&] {
        return NT_SUCCESS(NtQuerySystemInformation(kSystemExtendedHandleInformation, table.data(),
                                                   static_cast<ULONG>(table.size()), &needed));
    };
    if (!read()) {
        // Room for the handles that are opened between the two calls.
        constexpr std::size_t kHeadroom = 64 * 1024;
        table.resize(needed + kHeadroom);
        if (needed == 0 || !read())
            return std::nullopt;
    }

    const auto* header = reinterpret_cast<const HandleTableHeader*>(table.data());
    std::vector<OpenHandle> handles;
    for (const HandleTableEntry& entry :
         std::span(reinterpret_cast<const HandleTableEntry*>(header + 1), header->count))
        handles.push_back({static_cast<DWORD>(entry.processId), entry.value});
    return handles;
}

std::optional<std::wstring> pathOfHandle(const OpenHandle& handle)
{
    const UniqueHandle owner = openProcess(handle.processId, PROCESS_DUP_HANDLE);
    UniqueHandle own;
    // Asking a pipe for its name is what hangs most often, and would keep the pipe open for ever.
    if (!owner ||
        !DuplicateHandle(owner.get(), handle.value, GetCurrentProcess(), own.put(), 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        GetFileType(own.get()) != FILE_TYPE_DISK)
        return std::nullopt;

    auto path = queryText([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(own.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
    if (path)
        path->erase(0, kLongPathPrefix.size());
    return path;
}

std::vector<OpenFileName> lookUpHandles(std::vector<OpenHandle> handles, HandleLookUp lookUp)
{
    const auto scan = std::make_shared<Scan>(std::move(handles), std::move(lookUp));
    for (;;) {
        const UniqueHandle worker = startAbandonableThread([scan, id = scan->replaceWorker()] { scan->work(id); });
        if (!worker || endsWithoutHanging(worker, *scan))
            return scan->takeFiles();
    }
}
