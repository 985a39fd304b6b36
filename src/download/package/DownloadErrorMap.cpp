#include "download/package/DownloadErrorMap.h"

#include "core/text/AddressMasking.h"
#include "core/text/Strings.h"

#include <algorithm>

using zerva::PackageDownloadManager::PDMErrorInfo;
using zerva::PackageDownloadManager::PDMErrorType;

namespace {

struct Mapping {
    PDMErrorType type;
    Status status;
    bool staysRetryable = false;
};

constexpr Mapping kMappings[] = {
    {PDMErrorType::None, Status::Success, true},
    {PDMErrorType::ActionFailed, Status::AssetExtractionFailed},
    {PDMErrorType::UnexpectedPublisher, Status::UnexpectedPublisher},
    {PDMErrorType::WriteFailed, Status::DownloadWriteFailed},
    {PDMErrorType::SegmentValidation, Status::SegmentValidationFailed},
    {PDMErrorType::ServerUnreachable, Status::ServerUnreachable, true},
    {PDMErrorType::ConnectionLost, Status::ConnectionFailed, true},
    {PDMErrorType::DiskFull, Status::DownloadDiskFull},
    {PDMErrorType::AccessDenied, Status::DownloadAccessDenied},
    {PDMErrorType::FilePartNotSupported, Status::FilePartNotSupported},
    {PDMErrorType::InvalidInput, Status::BadDownloadInput},
    {PDMErrorType::ProxyAuthentication, Status::ProxyAuthenticationRequired, true},
    {PDMErrorType::NotFound, Status::DownloadNotFound},
    {PDMErrorType::BadManifest, Status::BadDownloadManifest},
};

} // namespace

Status FelkoHelperUtils::mapDownloadErrorCode(PDMErrorInfo& error) noexcept
{
    const Mapping* const mapping = std::ranges::find(kMappings, error.errorType, &Mapping::type);
    const bool known = mapping != std::end(kMappings);
    error.retryable = error.retryable && known && mapping->staysRetryable;
    return known ? mapping->status : Status::DownloadFailed;
}

std::wstring FelkoHelperUtils::describeDownloadError(const PDMErrorInfo& error)
{
    // The client shows and keeps it, so an address in it loses its password as in the log.
    const std::wstring_view objectPath = error.detail.empty() ? std::wstring_view(L"NA") : error.detail;
    return withAddressUsersMasked(concat(L"{", objectPath, L",", error.message, L"}"));
}
