#pragma once

#include <string_view>

/// Deployment values, fixed when the library is built (docs/settings.md). Each text is followed by a terminator.
namespace Settings {

extern const std::wstring_view kLibraryVersion;

extern const std::wstring_view kContentHost;
extern const std::wstring_view kProductQueryHost;
extern const std::wstring_view kFeatureIdPrefix;
extern const std::wstring_view kApiKey;

/// Base64 texts of X.509 public keys. With an empty one every signature check fails.
extern const std::string_view kPackagePublicKey;
extern const std::string_view kConfigurationPublicKey;

/// Separated by ";". With none, no signer matches.
extern const std::wstring_view kPublisherNames;

/// With an empty host nothing is rewritten.
extern const std::wstring_view kDownloadHost;
extern const std::wstring_view kDownloadHostLabel;
extern const std::wstring_view kSecureDownloadHostLabel;
extern const std::wstring_view kStagingDownloadHost;

extern const std::wstring_view kEngineLockDigits;
extern const std::wstring_view kProductLockDigits;
extern const std::wstring_view kChecksumLeadingWord;
extern const std::wstring_view kChecksumTrailingWord;

} // namespace Settings
