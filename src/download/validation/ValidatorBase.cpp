#include "download/validation/ValidatorBase.h"

#include "core/FileIO.h"
#include "core/text/StringUtils.h"
#include "core/xml/XMLParser.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace {

/// 0, which is never valid, also for a number that does not fit.
std::uint32_t toCount(std::wstring_view text) noexcept
{
    const std::int64_t number = StringUtils::DecimalToNumber(text);
    return std::in_range<std::uint32_t>(number) ? static_cast<std::uint32_t>(number) : 0;
}

std::wstring getHashValueInHex(std::span<const std::uint8_t> digest)
{
    constexpr std::wstring_view kDigits = L"0123456789abcdef";
    std::wstring text;
    for (const std::uint8_t byte : digest)
        text += {kDigits[byte / 16], kDigits[byte % 16]};
    return text;
}

} // namespace

bool ValidatorBase::initialize(const std::wstring& xmlPath)
{
    const auto refuse = [this]<typename... Args>(LogFormat<Args...> reason, const Args&... args) {
        log(L"initialize").error(reason, args...);
        return false;
    };

    XMLParser xml(logger_);
    if (!xml.initWithXMLPath(xmlPath))
        return refuse(L"Signature file could not be initialized");

    const std::optional<std::wstring> size = xml.stringValueForXQuery(L"//validationInfo/segmentSize");
    if (!size)
        return refuse(L"Segment size not specified");
    segmentSize_ = toCount(*size);
    if (segmentSize_ == 0)
        return refuse(L"Invalid segment size (%s) specified", *size);

    const std::optional<std::wstring> lastSize = xml.stringValueForXQuery(L"//validationInfo/lastSegmentSize");
    if (!lastSize)
        return refuse(L"Last segment size not specified");
    lastSegmentSize_ = toCount(*lastSize);
    if (lastSegmentSize_ == 0)
        return refuse(L"Invalid Last segment size (%s) specified", *lastSize);
    if (lastSegmentSize_ > segmentSize_)
        return refuse(L"Last segment size is more than segment size");

    const std::optional<std::wstring> count = xml.stringValueForXQuery(L"//validationInfo/segmentCount");
    if (!count)
        return refuse(L"Segment count not specified");
    if (toCount(*count) == 0)
        return refuse(L"Segment count is invalid");
    const XMLNodeList segments = xml.getNodeListForXQuery(L"//validationInfo/segments/segment");
    if (segments.size() != toCount(*count))
        return refuse(L"Segment count mismatch in the validation information");

    digests_.clear();
    for (const XMLNode& segment : segments) {
        if (const std::uint32_t number = toCount(segment.attribute(L"segmentNumber").value_or(L"")))
            digests_[number - 1] = segment.text();
    }
    return true;
}

bool ValidatorBase::createSignatureFile(const std::wstring& dataPath, const std::wstring& xmlPath,
                                        std::uint32_t segmentSize)
{
    segmentSize_ = segmentSize;
    digests_.clear();
    const auto addDigest = [this](std::string_view bytes, std::uint32_t index) {
        const std::optional<std::wstring> digest = calculateSignature(bytes);
        lastSegmentSize_ = static_cast<std::uint32_t>(bytes.size());
        digests_[index] = digest.value_or(L"");
        return digest.has_value();
    };
    return forEachSegment(dataPath, L"createSignatureFile", addDigest) && createValidationXML(xmlPath);
}

bool ValidatorBase::createValidationXML(const std::wstring& xmlPath) const
{
    XMLParser xml(logger_);
    if (!xml.initWithXMLString(L"<validationInfo/>"))
        return false;
    const auto add = [&](const wchar_t* name, const std::wstring& text) {
        return xml.addChildToNode(name, text, xml.getRootNode());
    };
    if (!add(L"segmentSize", std::to_wstring(segmentSize_)) || !add(L"version", L"1.0") ||
        !add(L"algorithm", std::wstring(type_)) || !add(L"segmentCount", std::to_wstring(digests_.size())) ||
        !add(L"lastSegmentSize", std::to_wstring(lastSegmentSize_)))
        return false;

    const XMLNode segments = add(L"segments", L"");
    for (const auto& [index, digest] : digests_) {
        const XMLNode segment = xml.addChildToNode(L"segment", digest, segments);
        if (!xml.addAttributeToNode(segment, L"segmentNumber", std::to_wstring(index + 1)))
            return false;
    }
    return xml.writeXMLToFile(xmlPath);
}

std::uint64_t ValidatorBase::getTotalSize() const noexcept
{
    return digests_.empty() ? 0 : std::uint64_t{segmentSize_} * (digests_.size() - 1) + lastSegmentSize_;
}

bool ValidatorBase::isSegmentValid(std::string_view bytes, std::uint32_t index) const
{
    const LogChannel channel = log(L"isSegmentValid");
    const auto expected = digests_.find(index);
    if (expected == digests_.end()) {
        channel.error(L"SegmentID %lu is not present in validationXML MAP structure", index);
        return false;
    }
    const std::optional<std::wstring> actual = calculateSignature(bytes);
    if (!actual) {
        channel.error(L"Failed to calculate the DataSignature of the downloaded data segment (segmentID=%lu)", index);
        return false;
    }
    if (*actual != expected->second) {
        channel.error(
            L"Signature MISMATCH of segmentID %lu Download Data Signature = %s and Signature from ValidationXML = %s",
            index, *actual, expected->second);
        return false;
    }
    return true;
}

bool ValidatorBase::isAssetValid(const std::wstring& path, const std::function<bool()>& isCancelled) const
{
    const auto isValid = [&](std::string_view bytes, std::uint32_t index) {
        return !(isCancelled && isCancelled()) && isSegmentValid(bytes, index);
    };
    return fileSize(openForReading(path, FILE_SHARE_READ)) == getTotalSize() &&
           forEachSegment(path, L"isAssetValid", isValid);
}

std::optional<std::wstring> ValidatorBase::calculateSignature(std::string_view bytes) const
{
    const std::optional<DigestBytes> digest = getSignatureOfData(bytes);
    return digest ? std::optional(getHashValueInHex(*digest)) : std::nullopt;
}

LogChannel ValidatorBase::log(const wchar_t* function, const wchar_t* component) const noexcept
{
    return LogChannel(L"YovaUtils", component).in(function).through(logger_);
}

bool ValidatorBase::forEachSegment(const std::wstring& path, const wchar_t* function, const SegmentVisitor& visit) const
{
    const UniqueFile file = openForReading(path, FILE_SHARE_READ);
    const std::optional<std::uint64_t> size = fileSize(file);
    if (!size) {
        log(function).error(L"Data file could not be opened at path %s", path);
        return false;
    }
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[std::min<std::uint64_t>(segmentSize_, *size)]);
    if (segmentSize_ == 0 || !buffer)
        return false;

    std::uint32_t index = 0;
    for (std::uint64_t offset = 0; offset < *size; offset += segmentSize_) {
        const std::size_t length = std::min<std::uint64_t>(segmentSize_, *size - offset);
        if (!readExactly(file, buffer.get(), length) || !visit({buffer.get(), length}, index++))
            return false;
    }
    return true;
}
