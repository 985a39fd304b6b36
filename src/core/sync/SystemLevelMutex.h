#pragma once

#include "core/Handles.h"

#include <string>
#include <utility>

namespace YovaUtils {

/// A lock between processes, on a named mutex. The name is busy for as long as anybody has a handle to it, so the lock
/// outlives the thread that took it, can be given up by any thread, and ends with its process.
/// One thread uses an object at a time.
class SystemLevelMutex {
public:
    explicit SystemLevelMutex(std::wstring name) : name_(std::move(name)) {}
    SystemLevelMutex(const SystemLevelMutex&) = delete;
    SystemLevelMutex& operator=(const SystemLevelMutex&) = delete;
    ~SystemLevelMutex() { unlock(); }

    /// False also when this object holds the lock already; it then goes on holding it.
    bool tryLock();
    void unlock() noexcept;

    bool isLockedElsewhere();

    /// Waits without limit, and never keeps the lock.
    bool waitUntilFree();

private:
    std::wstring name_;
    UniqueHandle owned_;
};

using NamedSystemLevelMutex = SystemLevelMutex;

} // namespace YovaUtils
