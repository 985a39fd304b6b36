#pragma once

class ProductInfo;

/// Runs the product's own requirement script, if it has one and the client has not run it already. Only a verdict of
/// "fail" throws: Status::RequirementsNotMet, with a <SystemRequirement> document. Any trouble counts as a pass.
void checkSystemRequirements(const ProductInfo& product);

/// Throws Status::OsNotSupported when the product names versions of Windows, and this one is not among them.
void checkOsVersion(const ProductInfo& product);

/// Throws Status::ClientTooOld when the product needs a newer version of this library.
void checkClientVersion(const ProductInfo& product);
