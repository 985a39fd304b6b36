#pragma once

#include "catalogue/product/ApplicationManager.h"

/// Removes the app package of a product that has one. True when the product must stay on the machine all the same,
/// since others have the app or are to get it: the uninstall is then over.
///
/// Throws Status::AppPackageFailed when the user's own copy cannot be removed, and std::exception when the helpers for
/// app packages are missing.
bool uninstallUwpProduct(ApplicationManager& driver);
