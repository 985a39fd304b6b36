#pragma once

#include "download/assets/ActionBase.h"

#include <memory>

namespace zerva::PackageDownloadManager::ActionFactory {

/// From an <action> element. Null when it is refused.
std::unique_ptr<ActionBase> createAction(const XMLNode& element);

} // namespace zerva::PackageDownloadManager::ActionFactory
