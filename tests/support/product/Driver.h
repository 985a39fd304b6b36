#pragma once

#include "support/product/Product.h"

#include <map>
#include <string>
#include <vector>

namespace test {

/// The driver XML of a request. It starts with the product's code, version and platform, and the language "en_US".
class Driver {
public:
    explicit Driver(const Product& product);

    /// An element of <ProductInfo>, and one of <RequestInfo>. An empty text removes it.
    Driver& field(const std::wstring& name, const std::wstring& text);
    Driver& setting(const std::wstring& name, const std::wstring& text);

    Driver& media(const std::wstring& folder) { return field(L"EsdDirectory", folder); }

    /// The address that Product::writeSite was given. It holds for the dependencies too.
    Driver& site(const std::wstring& url) { return setting(L"VolqaPackageServiceURL", url); }
    Driver& installDir(const std::wstring& folder) { return setting(L"InstallDir", folder); }

    /// Only its fields count.
    Driver& dependency(const Driver& product);
    Driver& module(const std::wstring& id);

    /// Enables the feature "<prefix>yova.krq.v1.<name>". The default data enables it for every product.
    Driver& feature(const std::wstring& name,
                    const std::wstring& data = L"<metadata><platforms><win>ALL</win></platforms></metadata>");
    Driver& fastDownload() { return feature(L"useThornwhaleDownload"); }
    Driver& overlappedExtraction() { return feature(L"useThornwhaleExtractionV2"); }
    Driver& rollback() { return feature(L"useQuellgroveRollbackV2"); }

    std::wstring xml() const;

private:
    using Elements = std::map<std::wstring, std::wstring>;

    Elements fields_;
    Elements settings_;
    std::wstring dependencies_;
    std::wstring modules_;
    std::wstring features_;
};

} // namespace test
