#pragma once

#include "catalogue/services/JorExports.h"
#include "core/text/Strings.h"

#include <compare>
#include <map>
#include <string>
#include <string_view>
#include <vector>

inline constexpr LogChannel kJorLog{L"Jor", L"Catalogue"};

/// The builds that replace one another: those of one product, base version and platform.
struct ProductLine {
    std::wstring sapCode;
    std::wstring baseVersion;
    std::wstring platform;

    auto operator<=>(const ProductLine&) const = default;
};

struct Build {
    std::wstring name;
    std::wstring version;
    std::wstring buildVersion;
    std::wstring buildGuid;
    std::vector<ProductLine> dependencies;

    /// By version, then by build version where both have one.
    bool isNewerThan(const Build& other) const;
};

/// The newest build of every line that the catalogue texts name.
class Catalogue {
public:
    /// False when the text is no catalogue.
    bool add(std::wstring_view xml, JorPlatforms platforms);

    const std::map<ProductLine, Build>& newestBuilds() const noexcept { return newestBuilds_; }

private:
    std::map<ProductLine, Build> newestBuilds_;
};
