#include "download/assets/ActionBase.h"

#include "core/log/LoggerHolder.h"
#include "download/assets/ManifestNumber.h"

namespace zerva::PackageDownloadManager {

bool ActionBase::initialize(const XMLNode& element)
{
    constexpr const wchar_t* kComponent = L"Action";

    const XMLNode sequenceNumber = element.child(L"sequence_no");
    if (!sequenceNumber) {
        getPDMLogger().warn(kComponent, L"Sequence number could not be determined for action");
        return false;
    }
    sequenceNumber_ = manifestNumberOf<std::uint32_t>(sequenceNumber);
    if (sequenceNumber_ == 0) {
        getPDMLogger().warn(kComponent, L"Invalid sequence number specified for action");
        return false;
    }
    for (const XMLNode& item : element.child(L"action_data").childElements()) {
        if (const XMLNode key = item.child(L"key"); key && item.name() == L"data")
            data_.emplace(key.text(), item.child(L"value").text());
    }
    return true;
}

} // namespace zerva::PackageDownloadManager
