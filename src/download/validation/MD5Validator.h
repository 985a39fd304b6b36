#pragma once

#include "download/validation/ValidatorBase.h"

class MD5Validator final : public ValidatorBase {
public:
    static constexpr std::wstring_view kType = L"TYPE1";

    explicit MD5Validator(yova::AbstractLogger* logger = nullptr) noexcept : ValidatorBase(kType, logger) {}

private:
    std::optional<DigestBytes> getSignatureOfData(std::string_view bytes) const override;
};
