#pragma once

#include "catalogue/request/FelkoProductRequest.h"

#include <string>

// Both throw Status::ProductNotInstalled, Status::DatabaseError, and std::exception when an app package's helper
// program is missing.

/// Starts the product and does not wait for it.
void launchProduct(FelkoProductRequest query);

/// The product's program, which need not exist, or its app package's launch URI. Empty when it has neither.
std::wstring getProductLaunchPath(FelkoProductRequest query);
