#include "catalogue/selection/PackageCondition.h"

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/selection/FelkoExpression.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"
#include "platform/system/SystemVersion.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

const char* architectureName()
{
    const auto details = OSUtils::_GetOSDetails();
    switch (details ? details->architecture : OSArchitecture::Unknown) {
    case OSArchitecture::Arm64:
        return "arm64";
    case OSArchitecture::X64:
        return "x64";
    default:
        return "x86";
    }
}

ConditionVariables variablesFor(const ApplicationManager& product)
{
    const std::wstring languages = product.getProperty(L"installLanguage");
    const auto [major, minor, build] = FelkoHelperUtils::getOSVersion();
    const std::wstring osVersion = OSUtils::GetOSVersionStringFromOSVersion({major, minor, build});
    kLog.debug(L"Product install language is set to '%s'", languages);
    kLog.debug(L"Current OS Version is '%s'", osVersion);

    using enum ConditionVariable::Type;
    return {
        {"installLanguage", {List, toUTF8String(languages)}},
        {"OSVersion", {Version, toUTF8String(osVersion)}},
        {"OSProcessorFamily", {String, "64-bit"}},
        {"OSArchitecture", {String, architectureName()}},
    };
}

} // namespace

bool evaluatePackageCondition(const PackageInfo& package)
{
    const std::wstring& condition = package.getPackageCondition();
    if (condition.empty())
        return true;
    if (package.product().getProperty(L"IgnorePackageCondition") == L"true") {
        kLog.trace(L"Ignoring package condition %s check on package", condition);
        return true;
    }

    try {
        if (FelkoExpression::evaluateCondition(variablesFor(package.product()), toUTF8String(condition)))
            return true;
    } catch (const JV::CException&) {
        kLog.fatal(L"Error occurred in Expression Evaluator for expression '%s', check the expression", condition);
        throw;
    } catch (const std::exception&) {
        kLog.fatal(L"Unknown error occurred in Expression Evaluator for expression '%s'", condition);
        throw JV::CException(L"Unknown error occurred in Expression Evaluator for expression " + condition,
                             Status::BadMetadata);
    }
    kLog.debug(L"Package install condition '%s' evaluated to false", condition);
    return false;
}
