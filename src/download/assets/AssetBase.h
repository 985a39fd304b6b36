#pragma once

#include "download/assets/ActionBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zerva::PackageDownloadManager {

/// A file that a download manifest describes: where it and its validation data are, and what to do with it.
class AssetBase {
public:
    virtual ~AssetBase() = default;

    /// From an <asset> element. A refusal is logged.
    bool initialize(const XMLNode& element, const std::wstring& baseURL);

    std::uint32_t getSequenceNumber() const noexcept { return sequenceNumber_; }
    std::uint64_t size() const noexcept { return size_; }

    /// Both are URLs.
    const std::wstring& getAssetPath() const noexcept { return assetPath_; }
    const std::wstring& getValidationDataPath() const noexcept { return validationDataPath_; }

    void setLocalPaths(std::wstring localPath, std::wstring extractFolder) noexcept;
    const std::wstring& getLocalPath() const noexcept { return localPath_; }
    const std::wstring& getExtractFolder() const noexcept { return extractFolder_; }

    /// In the order of their sequence numbers. The next call goes on with an action that has not finished, and starts
    /// over after one that has failed.
    ActionResult executeActions();

    /// Fails for an asset that is no archive.
    virtual ActionResult unzip() = 0;

private:
    bool readValidationDataPath(const XMLNode& element, const std::wstring& baseURL);
    bool readAssetPath(const XMLNode& element, const std::wstring& baseURL);
    bool readNumbers(const XMLNode& element);
    bool readActions(const XMLNode& element);

    std::uint32_t sequenceNumber_ = 0;
    std::uint64_t size_ = 0;
    std::wstring assetPath_;
    std::wstring validationDataPath_;
    std::wstring localPath_;
    std::wstring extractFolder_;
    std::map<std::uint32_t, std::unique_ptr<ActionBase>> actions_;
    std::uint32_t lastActionDone_ = 0;
};

} // namespace zerva::PackageDownloadManager
