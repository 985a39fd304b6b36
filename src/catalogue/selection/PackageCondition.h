#pragma once

class PackageInfo;

/// Whether this machine and the product's install languages meet the package's condition, if it has one.
/// Throws Status::BadMetadata for a condition that cannot be evaluated.
bool evaluatePackageCondition(const PackageInfo& package);
