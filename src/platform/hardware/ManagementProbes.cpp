#include "core/text/Strings.h"
#include "platform/hardware/HardwareProbes.h"
#include "platform/system/Automation.h"
#include "platform/system/ComApartment.h"

#include <wbemidl.h>

namespace {

constexpr double kMegahertzPerGigahertz = 1000.0;

/// The objects of one query to the management service, on a thread that has COM.
class ManagementQuery {
public:
    /// Null on success, else the step that failed.
    const wchar_t* run(std::wstring_view query)
    {
        ComPtr<IWbemLocator> locator;
        if (FAILED(CoCreateInstance(__uuidof(WbemLocator), nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(locator.GetAddressOf()))))
            return L"Failed to create IWbemLocator object.";
        if (FAILED(locator->ConnectServer(makeBstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0, nullptr,
                                          nullptr, services_.GetAddressOf())))
            return L"Could not connect.";
        if (FAILED(CoSetProxyBlanket(services_.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                     RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
            return L"Could not set proxy blanket.";
        if (FAILED(services_->ExecQuery(makeBstr(L"WQL").get(), makeBstr(query).get(),
                                        WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                        objects_.GetAddressOf())))
            return L"Query for operating system name failed.";
        return nullptr;
    }

    bool isConnected() const noexcept { return services_.Get() != nullptr; }

    bool moveToNextObject()
    {
        ULONG count = 0;
        return objects_->Next(WBEM_INFINITE, 1, object_.ReleaseAndGetAddressOf(), &count) == S_OK && count == 1;
    }

    /// Holds nothing when the property cannot be read.
    Variant property(const wchar_t* name) const
    {
        Variant value;
        object_->Get(name, 0, &value, nullptr, nullptr);
        return value;
    }

private:
    ComPtr<IWbemServices> services_;
    ComPtr<IEnumWbemClassObject> objects_;
    ComPtr<IWbemClassObject> object_;
};

} // namespace

PropertyMap CPUUtils::GetCPUDetails()
{
    const ComApartment apartment(COINIT_MULTITHREADED);
    ManagementQuery query;
    if (!apartment.isUsable() || query.run(L"SELECT * FROM Win32_Processor") != nullptr || !query.moveToNextObject())
        return {};

    PropertyMap processor;
    if (const auto megahertz = query.property(L"MaxClockSpeed").asInt32())
        processor[L"frequencyInGHz"] = HardwareUtils::FormatDecimal(*megahertz / kMegahertzPerGigahertz);
    if (const auto name = query.property(L"Name").asText(); name && !name->empty())
        processor[L"name"] = *name;
    if (const auto cores = query.property(L"NumberOfCores").asInt32())
        processor[L"numberOfCores"] = intToWString(*cores);
    return processor;
}

std::optional<PropertyMap> HardwareUtils::GetSystemInfo()
{
    const ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.isUsable()) {
        kHardwareLog.error(L"In HardwareUtils::GetSystemInfo CoInitialize failed with hres: %ld", apartment.result());
        return std::nullopt;
    }
    if (const HRESULT result = ensureComSecurity(RPC_C_AUTHN_LEVEL_DEFAULT); FAILED(result)) {
        kHardwareLog.error(L"In HardwareUtils::GetSystemInfo. Failed to initialize security. %x", result);
        return std::nullopt;
    }

    ManagementQuery query;
    const wchar_t* const failure = query.run(L"SELECT * FROM Win32_ComputerSystem");
    if (query.isConnected())
        kHardwareLog.info(L"Connected to ROOT\\CIMV2 WMI namespace");
    if (failure) {
        kHardwareLog.error(L"In HardwareUtils::GetSystemInfo. %s", failure);
        return std::nullopt;
    }

    PropertyMap system;
    while (query.moveToNextObject()) {
        if (const auto maker = query.property(L"Manufacturer").asText())
            system[L"manufacturerName"] = *maker;
        if (const auto model = query.property(L"Model").asText())
            system[L"modelName"] = *model;
    }
    return system;
}
