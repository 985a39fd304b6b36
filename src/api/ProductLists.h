#pragma once

#include "db/FelkoDBHelper.h"

#include <cstdint>
#include <string>
#include <string_view>

// A database that cannot be read is Status::DatabaseError, never a shorter list.

/// A <ProductsInfo> document of the recorded products that are really there.
std::wstring getInstalledProductsList(ProductListScope scope);

struct ProductReferences {
    std::uint32_t count = 0;
    std::wstring xml; ///< A <ProductInfo> document.
};

/// The products that depend on the driver product. Throws Status::ProductNotInstalled.
ProductReferences getProductReferenceInfo(std::wstring_view driverXml);
