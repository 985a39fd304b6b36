#pragma once

#include "workflow/products/ProductSet.h"

// Which products take part in a run, and the references between products that decide it. A refusal is logged and thrown
// as JV::CException, and so is Status::DatabaseError.

/// Replaces a base version by the version of it that is installed. Throws Status::BaseVersionNotInstalled.
void resolveVersionFromBaseVersion(RequestedProductInfo& driver);

/// For an uninstall: adds the products that the driver product references.
void addInstalledDependencies(ProductSet& products);

/// For an install: adds, to be removed, what the installed build references and the request no longer names.
void addObsoleteDependencies(ProductSet& products);

/// An update needs an installed build of its base version. Throws Status::BadRequest.
void checkUpdateBaseVersion(const ApplicationManager& driver, const RequestedProductInfo& requested);

/// Skips the dependencies that are installed already, and those to be removed that others still need.
void filterDependencies(const ProductSet& products);

/// A product that an installed one references stays. Throws Status::NothingToProcess.
void checkDriverReferences(ApplicationManager& driver);

/// A product that installs by itself never goes back to an older build. Throws Status::NothingToProcess.
void checkAutoInstallDowngrade(ApplicationManager& driver);

/// Records that the driver product needs each dependency that is now installed, by this run or before it.
void updateProductReferences(const ProductSet& products);

/// The same within the caller's transaction, which commits it. Throws Status::DatabaseError.
void writeProductReferences(const ProductSet& products, FelkoDBHelper& db);
