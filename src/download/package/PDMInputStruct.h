#pragma once

#include "download/engine/DLEPreferences.h"
#include "download/zip/CompressionMode.h"

#include <cstdint>
#include <string>

namespace zerva::PackageDownloadManager {

enum class PDMWorkflowType : std::uint32_t {
    ManifestByUrl = 0,     ///< The manifest at `initiatorURL`, then its asset, both into a temporary folder.
    SingleFile = 1,        ///< The file at `initiatorURL`.
    Package = 2,           ///< The asset of the manifest in `initiatorData`.
    OverlappedPackage = 3, ///< The same, unzipped while it arrives.
};

/// What to download, and where to.
struct PDMInputStruct {
    PDMWorkflowType workflowType = PDMWorkflowType::SingleFile;

    /// Goes in front of the manifest's relative paths.
    std::wstring baseURL;
    std::wstring initiatorURL;

    /// Single file: the HEAD request takes its path from here instead.
    std::wstring headCallURL;
    std::wstring initiatorData;

    /// The destination folder. For a package it must exist.
    std::wstring operationLocation;

    /// Empty for the last component of the URL.
    std::wstring targetFileName;

    std::wstring extractionFolder;
    CompressionMode compressionMode = CompressionMode::Unset;

    /// Single file: it must be signed by the expected publisher.
    bool validateAssetSignature = true;

    /// The request for the validation data carries the library's User-Agent.
    bool sendUserAgent = false;

    /// Gives a single stream a percentage when no manifest names its size.
    std::uint64_t expectedSize = 0;

    DLEPreferences preferences;
};

} // namespace zerva::PackageDownloadManager
