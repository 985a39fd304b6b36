#pragma once

#include "download/validation/ValidatorBase.h"

class SHA256Validator final : public ValidatorBase {
public:
    static constexpr std::wstring_view kType = L"TYPE2";

    explicit SHA256Validator(yova::AbstractLogger* logger = nullptr) noexcept : ValidatorBase(kType, logger) {}

private:
    std::optional<DigestBytes> getSignatureOfData(std::string_view bytes) const override;
};
