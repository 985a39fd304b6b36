#include "platform/hardware/GraphicsAdapters.h"

#include "core/NativeLibrary.h"
#include "core/text/StringUtils.h"
#include "platform/system/ComApartment.h"

#include <d3d12.h>
#include <dxgi1_4.h>

namespace {

constexpr std::uint64_t kBytesPerMiB = 1 << 20;

constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {
    D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_1,
    D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1,
};

using CreateDevice = decltype(D3D12CreateDevice);

/// Never from the current folder or the search path: the process may be elevated.
UniqueModule loadSystemLibrary(const wchar_t* name)
{
    return UniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

std::optional<std::wstring> memoryBudgetOf(IDXGIAdapter1& adapter)
{
    ComPtr<IDXGIAdapter3> newer;
    DXGI_QUERY_VIDEO_MEMORY_INFO memory{};
    if (FAILED(adapter.QueryInterface(IID_PPV_ARGS(newer.GetAddressOf()))) ||
        FAILED(newer->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &memory)))
        return std::nullopt;
    return StringUtils::ToString(memory.Budget / kBytesPerMiB);
}

std::optional<std::wstring> featureLevelOf(IDXGIAdapter1& adapter, CreateDevice* createDevice)
{
    ComPtr<ID3D12Device> device;
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels{std::size(kFeatureLevels), kFeatureLevels};
    if (!createDevice || FAILED(createDevice(&adapter, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(device.GetAddressOf()))) ||
        FAILED(device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof levels)))
        return std::nullopt;

    // Level 12_1 is 0xC100.
    const unsigned level = levels.MaxSupportedFeatureLevel;
    return StringUtils::FormatString(L"%u_%u", level >> 12, (level >> 8) & 0xF);
}

} // namespace

GraphicsAdapters probeGraphicsAdapters()
{
    const UniqueModule direct3d = loadSystemLibrary(L"d3d12.dll");
    if (!direct3d)
        return {};
    const UniqueModule dxgi = loadSystemLibrary(L"dxgi.dll");
    auto* const createFactory = findExport<decltype(CreateDXGIFactory1)>(dxgi.get(), "CreateDXGIFactory1");
    auto* const createDevice = findExport<CreateDevice>(direct3d.get(), "D3D12CreateDevice");

    ComPtr<IDXGIFactory1> factory;
    if (!createFactory || FAILED(createFactory(IID_PPV_ARGS(factory.GetAddressOf()))))
        return {};

    GraphicsAdapters found;
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf())); ++index) {
        DXGI_ADAPTER_DESC1 description{};
        if (FAILED(adapter->GetDesc1(&description)))
            continue;
        if (const auto memory = memoryBudgetOf(*adapter.Get()))
            found.memoryByDescription.emplace(description.Description, *memory);
        if (const auto level = featureLevelOf(*adapter.Get(), createDevice))
            found.featureLevelByVendor[StringUtils::FormatString(L"0x%x", description.VendorId)] = *level;
    }
    return found;
}
