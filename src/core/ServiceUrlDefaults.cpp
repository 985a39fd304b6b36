#include "core/ServiceUrlDefaults.h"

#include "core/Settings.h"
#include "core/text/Strings.h"

const ServiceUrlDefaults& serviceUrlDefaults()
{
    static const ServiceUrlDefaults defaults{
        .PackageServiceURL = concat(L"https://", Settings::kContentHost, L"/core/v2/applications"),
        .PackageServiceURLV3 = concat(L"https://", Settings::kContentHost, L"/core/v3/applications"),
        .PackageServiceValidationURL = concat(L"https://", Settings::kContentHost, L"/core/v1/validation"),
        .dqxProductURL = concat(L"https://", Settings::kProductQueryHost, L"/zerva-dqx-external/core/v5/products/all?"),
        .UpdateDescriptionServiceUrl = concat(L"https://", Settings::kContentHost, L"/core/v1/update/description"),
    };
    return defaults;
}
