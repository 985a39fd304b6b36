#include "catalogue/run/SoftDependency.h"

#include "core/log/LogChannel.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

} // namespace

bool FelkoHelperUtils::shouldHardFailSoftDependency(Status failure)
{
    // An archive that fails its signature check casts doubt on all that came with it.
    if (failure != Status::ArchiveNotVerified)
        return false;
    kLog.fatal(L"Error: %d occured in soft dependency, will be hard failed", failure);
    return true;
}
