/*
 * Describes the display devices and the DirectX version by reading the tree of containers that the
 * DxDiag COM provider offers. GetGPUDetails starts COM, opens the root, and has describeDisplays
 * turn each readable child of the display container into a property map. Video memory and feature
 * level are matched from probeGraphicsAdapters, as the two sources are joined by description and
 * vendor id. A device property that cannot be read is left out of its map, while a failure of the
 * provider or of the version gives no result at all.
 */
#include "core/text/Strings.h"
#include "platform/hardware/GraphicsAdapters.h"
#include "platform/hardware/HardwareProbes.h"
#include "platform/system/Automation.h"
#include "platform/system/ComApartment.h"

// No import library has the diagnostics' ids.
#include <initguid.h>

#include <dxdiag.h>

namespace {

using Container = ComPtr<IDxDiagContainer>;

// The parent must not be null, as it is used unchecked. Null comes back for a child that cannot be
// opened, so callers test the answer before they go deeper.
Container childOf(const Container& parent, const wchar_t* name)
{
    Container child;
    return parent->GetChildContainer(name, child.GetAddressOf()) == S_OK ? child : nullptr;
}

/// Holds nothing when the property cannot be read.
Variant propertyOf(const Container& container, const wchar_t* name)
{
    Variant value;
    container->GetProp(name, &value);
    return value;
}

std::wstring textOf(const Container& container, const wchar_t* name)
{
    // A missing property and one that holds no text both come out empty, which describeDisplay
    // later takes as the sign to drop the entry.
    return propertyOf(container, name).asText().value_or(L"");
}

std::wstring firstWordOf(const std::wstring& text)
{
    // Without a blank, find answers npos and the whole text is kept. "8192 MB" gives "8192", and a
    // date with a time gives the date.
    return text.substr(0, text.find(L' '));
}

std::wstring videoMemoryOf(const Container& device, const GraphicsAdapters& adapters)
{
    const std::wstring description = textOf(device, L"szDescription");
    // The description must match exactly. Two cards of the same model share a description and so
    // get the same value.
    if (const auto known = adapters.memoryByDescription.find(description);
        known != adapters.memoryByDescription.end()) {
        kHardwareLog.info(L"Using DXGI value for Video Memory %s", description);
        return known->second;
    }
    kHardwareLog.info(L"Using dxdiag Container value for Video Memory as DXGI value not available %s", description);
    return firstWordOf(textOf(device, L"szDisplayMemoryEnglish"));
}

PropertyMap describeDisplay(const Container& device, const GraphicsAdapters& adapters)
{
    const auto numberOf = [&device](const wchar_t* name) {
        const std::optional<std::uint32_t> number = propertyOf(device, name).asUInt32();
        return number ? std::to_wstring(*number) : L"";
    };
    const std::wstring vendor = textOf(device, L"szVendorId");

    PropertyMap display = {
        {L"gpuModelName", textOf(device, L"szDescription")},
        {L"manufacturerName", textOf(device, L"szManufacturer")},
        {L"vendorID", vendor},
        {L"gpuDriverVersion", textOf(device, L"szDriverAssemblyVersion")},
        {L"gpuDirectXVersion", textOf(device, L"szDDIVersionEnglish")},
        {L"widthInPixels", numberOf(L"dwWidth")},
        {L"heightInPixels", numberOf(L"dwHeight")},
        {L"vRAMInMB", videoMemoryOf(device, adapters)},
        {L"gpuDriverDate", firstWordOf(textOf(device, L"szDriverDateEnglish"))},
    };
    const PropertyMap& levels = adapters.featureLevelByVendor;
    // The vendor id is put in lower case first, so "0x10DE" finds the key "0x10de". The entry of
    // the display itself keeps the case it was read in.
    if (const auto level = levels.find(toLowerAscii(vendor)); level != levels.end())
        display[L"featureLevel"] = level->second;
    if (const std::wstring date = textOf(device, L"szDriverDateLocalized"); !date.empty())
        display[L"gpuDriverDateIntl"] = HardwareUtils::GetDateInRequiredFormat(date, L"%m/%d/%Y %H:%M:%S", L"%Y/%m/%d");

    // This must come after the last entry is added. A key that is absent then means that the value
    // could not be read, and callers never meet an empty one.
    std::erase_if(display, [](const auto& entry) { return entry.second.empty(); });
    return display;
}

std::vector<PropertyMap> describeDisplays(const Container& root)
{
    const Container devices = childOf(root, L"DxDiag_DisplayDevices");
    DWORD count = 0;
    if (!devices || FAILED(devices->GetNumberOfChildContainers(&count)))
        return {};

    // Asked once for all devices, and only after the container of displays has been opened and
    // counted.
    const GraphicsAdapters adapters = probeGraphicsAdapters();
    std::vector<PropertyMap> displays;
    for (DWORD index = 0; index < count; ++index) {
        wchar_t name[256]{};
        // A child whose name cannot be read, or does not fit the buffer, is passed over, so there
        // may be fewer displays than the count says.
        if (FAILED(devices->EnumChildContainerNames(index, name, std::size(name))))
            continue;
        if (const Container device = childOf(devices, name))
            displays.push_back(describeDisplay(device, adapters));
    }
    return displays;
}

} // namespace

std::optional<HardwareUtils::GpuDetails> HardwareUtils::GetGPUDetails()
{
    // Declared first and so destroyed last: the COM pointers below must be released before the
    // apartment ends.
    const ComApartment apartment;
    if (FAILED(apartment.result()))
        return std::nullopt;

    ComPtr<IDxDiagProvider> provider;
    // Initialize needs the size and the header version. The members not named are zero, so the
    // provider is not allowed to check driver signatures.
    DXDIAG_INIT_PARAMS parameters{.dwSize = sizeof parameters, .dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION};
    Container root;
    // The order matters, as the provider has no root container before it is initialized. Each step
    // runs only if the one before it gave S_OK.
    if (CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                         reinterpret_cast<void**>(provider.GetAddressOf())) != S_OK ||
        provider->Initialize(&parameters) != S_OK || provider->GetRootContainer(root.GetAddressOf()) != S_OK)
        return std::nullopt;

    GpuDetails details{.displays = describeDisplays(root)};
    const Container system = childOf(root, L"DxDiag_SystemInfo");
    Variant version;
    // Without the version the displays already read are dropped too. A version that was read but
    // is not text only leaves the field empty.
    if (!system || system->GetProp(L"szDirectXVersionLongEnglish", &version) != S_OK)
        return std::nullopt;

    // "DirectX 12"
    details.directXVersion = version.asText().value_or(L"");
    // The blank is at 7, so eight characters go and "12" is left. A text without a blank stays
    // whole.
    if (const std::size_t blank = details.directXVersion.find(L' '); blank != std::wstring::npos)
        details.directXVersion.erase(0, blank + 1);
    return details;
}
