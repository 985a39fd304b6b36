#pragma once

#include "core/JVProperty.h"

/// What DXGI and Direct3D 12 know better than the DirectX diagnostics.
struct GraphicsAdapters {
    PropertyMap memoryByDescription;  ///< The local memory budget in MiB. Of equal descriptions the first counts.
    PropertyMap featureLevelByVendor; ///< From "0x10de" to "12_1". Of one vendor's adapters the last counts.
};

/// Finds nothing on a machine without Direct3D 12.
GraphicsAdapters probeGraphicsAdapters();
