#include "catalogue/metadata/ModuleInfo.h"

#include "catalogue/metadata/Json.h"
#include "catalogue/metadata/ProductInfo.h"
#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};

} // namespace

ModuleInfo::ModuleInfo(const ProductInfo& parent) : parent_(parent)
{
    makeCaseInsensitive();
}

void ModuleInfo::parseJson(const Json::Value& module)
{
    setProperties(jsonMembersToMap(module));
    for (const std::wstring& name : jsonArrayToStrings(module, "ReferencePackages.ReferencePackage")) {
        const PackageInfo* package = parent_.findPackageByName(name);
        if (!package) {
            kLog.fatal(L"Package %s specified in module does not exist", name);
            throw JV::CException(concat(L"Package ", name, L" specified in module does not exist"),
                                 Status::BadMetadata);
        }
        packages_.push_back(package);
    }
}

bool ModuleInfo::holds(const PackageInfo& package) const
{
    return std::ranges::count(packages_, &package) != 0;
}
