#pragma once

#include <string>

/// The service addresses that a run uses unless its request or an override file names others.
struct ServiceUrlDefaults {
    std::wstring PackageServiceURL;
    std::wstring PackageServiceURLV3;
    std::wstring PackageServiceValidationURL;
    std::wstring dqxProductURL; ///< Ends in "?": the caller appends its query.
    std::wstring UpdateDescriptionServiceUrl;
};

const ServiceUrlDefaults& serviceUrlDefaults();
