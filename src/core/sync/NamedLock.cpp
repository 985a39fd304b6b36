#include "core/sync/NamedLock.h"

#include <utility>

NamedLock::NamedLock(std::wstring id) noexcept : id_(std::move(id))
{
    InitializeCriticalSection(&section_);
}
