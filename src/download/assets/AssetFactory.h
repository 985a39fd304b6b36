#pragma once

#include "download/assets/AssetBase.h"

#include <memory>
#include <string>

namespace zerva::PackageDownloadManager::AssetFactory {

/// From an <asset> element, whose relative paths follow `baseURL`. Null when it is refused.
std::unique_ptr<AssetBase> createAsset(const XMLNode& element, const std::wstring& baseURL);

} // namespace zerva::PackageDownloadManager::AssetFactory
