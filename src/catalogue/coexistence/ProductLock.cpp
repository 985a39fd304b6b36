#include "catalogue/coexistence/ProductLock.h"

#include "core/Settings.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

} // namespace

void ProductLock::acquire(const std::wstring& sapCode)
{
    sapCode_ = sapCode;
    if (mutex_.emplace(concat(L"Global\\", Settings::kProductLockDigits, L"_", sapCode)).tryLock()) {
        kLog.info(L"Acquired product specific lock for SAPCode: %s", sapCode);
    } else {
        kLog.warn(L"Unable to acquire product specific lock for SAPCode: %s", sapCode);
        mutex_.reset();
    }
}

void ProductLock::release() noexcept
{
    if (!mutex_)
        return;
    mutex_.reset();
    kLog.info(L"Released product specific lock for SAPCode: %s", sapCode_);
}
