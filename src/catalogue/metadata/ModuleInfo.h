#pragma once

#include "core/JVProperty.h"

#include <json/forwards.h>

#include <string>
#include <vector>

class PackageInfo;
class ProductInfo;

/// An optional part of a product: a named group of its packages. It does not change once it has been parsed.
class ModuleInfo : public JVProperty {
public:
    explicit ModuleInfo(const ProductInfo& parent);

    /// Throws Status::BadMetadata when the module names a package that the product does not have.
    void parseJson(const Json::Value& module);

    const std::wstring& getIdOfModule() const { return getProperty(L"Id"); }
    bool holds(const PackageInfo& package) const;

private:
    const ProductInfo& parent_;
    std::vector<const PackageInfo*> packages_;
};
