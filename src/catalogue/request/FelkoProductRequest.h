#pragma once

#include "core/ClientMode.h"
#include "core/JVProperty.h"
#include "core/WorkflowType.h"

#include <string>
#include <string_view>
#include <vector>

/// One product as a client names it.
struct RequestedProductInfo {
    std::wstring sapCode{};
    std::wstring version{};
    std::wstring baseVersion{};
    std::wstring buildVersion{};
    std::wstring esdDirectory{}; ///< The media folder. Empty when the product comes from the services.
    std::wstring platform{};
    std::wstring buildGuid{};
};

/// What a driver XML asks for (docs/driver-xml.md). A plain value.
///
/// Every check logs what is wrong and throws Status::BadRequest. A check may also complete the request: a version
/// displaces the driver's base version, and a media folder that is not there is looked for under "Products".
class FelkoProductRequest {
public:
    RequestedProductInfo driver{};
    std::vector<RequestedProductInfo> dependencies{};
    std::vector<std::wstring> modules{};
    JVProperty settings{}; ///< Its keys are case-sensitive.

    /// Throws Status::BadRequest for a text that is not XML, and checks nothing else.
    static FelkoProductRequest parseDriverXml(std::wstring_view driverXml);

    /// All the checks of the operation that starts a run of this type.
    void validateFor(WorkflowType operation, ClientMode mode);

    /// What the install-status and reference queries need.
    void validateRequest();

    /// What a launch needs: only a product code and a version.
    void validateQueryRequest();

    void validateDownloadRequest();
};
