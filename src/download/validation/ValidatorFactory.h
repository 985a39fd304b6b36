#pragma once

#include "download/validation/ValidatorBase.h"

#include <memory>
#include <string>

/// Both operations answer null for what they cannot use.
class ValidatorFactory {
public:
    explicit ValidatorFactory(yova::AbstractLogger* logger = nullptr) noexcept;

    /// A validator that is filled from the validation data at the path.
    std::unique_ptr<ValidatorBase> createFromPath(const std::wstring& xmlPath) const;

    /// An empty validator for "TYPE1" or "TYPE2".
    std::unique_ptr<ValidatorBase> createFromType(const std::wstring& type) const;

private:
    LogChannel log_;
};
