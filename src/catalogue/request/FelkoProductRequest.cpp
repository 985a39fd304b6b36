#include "catalogue/request/FelkoProductRequest.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoProductRequest"};

template <typename... Args>
[[noreturn]] void refuse(LogFormat<Args...> reason, const Args&... args)
{
    kLog.fatal(reason, args...);
    throw JV::CException(Status::BadRequest);
}

RequestedProductInfo parseProductInfo(const XMLNode& product)
{
    const auto text = [&](const wchar_t* name) { return product.child(name).text(); };
    const auto either = [&](const wchar_t* name, const wchar_t* otherName) {
        const std::wstring value = text(name);
        return value.empty() ? text(otherName) : value;
    };
    return {
        .sapCode = either(L"SapCode", L"SAPCode"),
        .version = either(L"TirskVersion", L"ProductVersion"),
        .baseVersion = text(L"BaseVersion"),
        .buildVersion = text(L"BuildVersion"),
        .esdDirectory = text(L"EsdDirectory"),
        .platform = text(L"Platform"),
        .buildGuid = text(L"BuildGuid"),
    };
}

/// False when the product names a media folder that is neither there nor under "Products".
bool locateMediaFolder(RequestedProductInfo& product)
{
    if (product.esdDirectory.empty() || FileUtils::PathExists(product.esdDirectory))
        return true;

    std::wstring fallback = L"Products";
    if (!FileUtils::AppendPath(fallback, product.esdDirectory) || !FileUtils::PathExists(fallback))
        return false;
    product.esdDirectory = std::move(fallback);
    return true;
}

void validateDependency(RequestedProductInfo& dependency)
{
    if (dependency.sapCode.empty())
        refuse(L"Dependent Product sapCode is empty in product info XML");
    if (!dependency.version.empty() && !dependency.baseVersion.empty())
        refuse(L"Both version and baseversion should not be specified in dependent product info XML");
    if (dependency.version.empty() && dependency.baseVersion.empty())
        refuse(L"At least one of version and baseversion should be specified in dependent product info XML");
    if (!locateMediaFolder(dependency))
        refuse(L"Specified EsdDirectory '%s' for dependent product does not exist", dependency.esdDirectory);
}

void validateInstallRequest(FelkoProductRequest& request, WorkflowType operation, ClientMode mode)
{
    request.validateRequest();
    if (operation == WorkflowType::Update && request.driver.version.empty())
        refuse(L"Product version is empty in product info XML. It should be provided for update mode");
    if (!needsMediaFolder(mode))
        return;

    if (request.driver.esdDirectory.empty())
        refuse(L"ESD Directory must be specified in ESD mode");
    for (const RequestedProductInfo& dependency : request.dependencies) {
        if (dependency.esdDirectory.empty())
            refuse(L"ESD Directory must be specified for dependency in ESD mode");
    }
}

void validateUninstallRequest(FelkoProductRequest& request)
{
    request.validateRequest();
    if (!request.dependencies.empty())
        refuse(L"Dependent products should not be specified in driver XML during uninstall");
    if (!request.driver.esdDirectory.empty())
        refuse(L"ESD directory should not be specified in driver XML during uninstall");
}

void validateRepairRequest(FelkoProductRequest& request)
{
    if (!request.dependencies.empty())
        refuse(L"Dependent products should not be specified in driver XML during repair");
    request.validateQueryRequest();
}

} // namespace

FelkoProductRequest FelkoProductRequest::parseDriverXml(std::wstring_view driverXml)
{
    XMLParser parser;
    // A text that cannot be parsed cannot be cleared of its credentials either, so none of it is logged.
    if (!parser.initWithXMLString(driverXml))
        refuse(L"Unable to parse driver XML %s", L"");

    FelkoProductRequest request;
    request.driver = parseProductInfo(parser.getNodeForXQuery(L"/DriverInfo/ProductInfo"));
    for (const XMLNode& dependency : parser.getNodeListForXQuery(L"/DriverInfo/ProductInfo[1]/Dependencies/Dependency"))
        request.dependencies.push_back(parseProductInfo(dependency));
    for (const XMLNode& module : parser.getNodeListForXQuery(L"/DriverInfo/ProductInfo[1]/Modules/Module"))
        request.modules.push_back(module.child(L"Id").text());
    if (const XMLNode requestInfo = parser.getNodeForXQuery(L"/DriverInfo/RequestInfo"))
        request.settings.setProperties(parser.getMapFromNode(requestInfo));
    return request;
}

void FelkoProductRequest::validateFor(WorkflowType operation, ClientMode mode)
{
    if (isInstallType(operation))
        validateInstallRequest(*this, operation, mode);
    else if (operation == WorkflowType::Uninstall)
        validateUninstallRequest(*this);
    else if (operation == WorkflowType::Repair)
        validateRepairRequest(*this);
    else if (operation == WorkflowType::Download)
        validateDownloadRequest();
}

void FelkoProductRequest::validateQueryRequest()
{
    if (driver.sapCode.empty())
        refuse(L"Product sapCode is empty in product info XML");
    if (!driver.version.empty())
        driver.baseVersion.clear();
    else if (driver.baseVersion.empty())
        refuse(L"At least one of version and baseversion should be specified in product info XML");
}

void FelkoProductRequest::validateRequest()
{
    validateQueryRequest();
    if (driver.platform.empty())
        refuse(L"Platform should be specified in product info XML");
    if (!locateMediaFolder(driver))
        refuse(L"Specified EsdDirectory '%s' for product does not exist", driver.esdDirectory);

    std::ranges::for_each(dependencies, validateDependency);

    if (settings.getProperty(L"installType") == L"onDemand" && modules.empty())
        refuse(L"Modules must be specified for installType - onDemand");
    if (std::ranges::count(modules, L"") != 0)
        refuse(L"Module Id must be specified.");
}

void FelkoProductRequest::validateDownloadRequest()
{
    validateRequest();
    if (driver.esdDirectory.empty())
        refuse(L"ESD directory must be specified for driver product in download mode");
    if (!driver.baseVersion.empty())
        refuse(L"Base Version should not be specified for driver product in download mode");

    for (const RequestedProductInfo& dependency : dependencies) {
        if (dependency.esdDirectory.empty())
            refuse(L"ESD directory must be specified for dependent product in download mode");
        if (dependency.esdDirectory == driver.esdDirectory)
            refuse(L"ESD directory must be different for driver product and dependent product in download mode");
        if (!dependency.baseVersion.empty())
            refuse(L"Base Version should not be specified for dependent product in download mode");
    }
}
