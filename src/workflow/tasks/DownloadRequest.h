#pragma once

#include "catalogue/metadata/PackageInfo.h"
#include "download/package/PDMInputStruct.h"

#include <string>

/// Where a package comes from and where it goes, by its product's settings.
struct DownloadPlan {
    std::wstring baseUrl;
    std::wstring validationUrl;
    std::wstring folder;
    std::wstring archiveName;

    /// Where the validation data is kept, when the client mirrors the server's folders. Empty otherwise.
    std::wstring validationCopy{};
};

/// `root` is the folder that the package may use. Throws Status::DownloadFailed for a name that would lead out of it.
DownloadPlan planDownload(const PackageInfo& package, const std::wstring& root);

/// With the preferences that the product's feature flags ask for. For an overlapped extraction it gives the package its
/// extract folder.
zerva::PackageDownloadManager::PDMInputStruct makeDownloadRequest(PackageInfo& package, const DownloadPlan& plan);
