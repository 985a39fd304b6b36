#pragma once

#include "core/log/LogChannel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The validation data of one archive (docs/validation-data.md): a digest for each of its segments.
/// Once it is filled, any number of threads may call its const operations. Failures are logged.
class ValidatorBase {
public:
    ValidatorBase(const ValidatorBase&) = delete;
    ValidatorBase& operator=(const ValidatorBase&) = delete;
    virtual ~ValidatorBase() = default;

    /// Either fills it: from validation data, or from a finished file, whose validation data it then writes.
    bool initialize(const std::wstring& xmlPath);
    bool createSignatureFile(const std::wstring& dataPath, const std::wstring& xmlPath, std::uint32_t segmentSize);

    bool createValidationXML(const std::wstring& xmlPath) const;

    std::uint64_t getTotalSize() const noexcept;
    std::uint32_t getSegmentSize() const noexcept { return segmentSize_; }

    /// The first segment has the index 0.
    bool isSegmentValid(std::string_view bytes, std::uint32_t index) const;

    /// `isCancelled` is asked before each segment, and makes the answer false.
    bool isAssetValid(const std::wstring& path, const std::function<bool()>& isCancelled = {}) const;

    /// The digest in lower-case hexadecimal.
    std::optional<std::wstring> calculateSignature(std::string_view bytes) const;

protected:
    using DigestBytes = std::vector<std::uint8_t>;

    ValidatorBase(std::wstring_view type, yova::AbstractLogger* logger) noexcept : type_(type), logger_(logger) {}

    virtual std::optional<DigestBytes> getSignatureOfData(std::string_view bytes) const = 0;

    LogChannel log(const wchar_t* function, const wchar_t* component = L"Validator") const noexcept;

private:
    using SegmentVisitor = std::function<bool(std::string_view bytes, std::uint32_t index)>;

    bool forEachSegment(const std::wstring& path, const wchar_t* function, const SegmentVisitor& visit) const;

    std::wstring_view type_;
    yova::AbstractLogger* logger_;
    std::uint32_t segmentSize_ = 0;
    std::uint32_t lastSegmentSize_ = 0;
    std::map<std::uint32_t, std::wstring> digests_;
};
