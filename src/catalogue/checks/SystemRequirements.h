#pragma once

class ProductInfo;
class RunState;

/// Runs the product's own requirement script, if it has one and the client has not run it already. Only a verdict of
/// "fail" throws: Status::RequirementsNotMet, with a <SystemRequirement> document. Any trouble counts as a pass, also a
/// script that runs out of time; one that a cancel of the run stops throws JV::EException.
void checkSystemRequirements(const ProductInfo& product, const RunState& run);

/// Throws Status::OsNotSupported when the product names versions of Windows, and this one is not among them.
void checkOsVersion(const ProductInfo& product);

/// Throws Status::ClientTooOld when the product needs a newer version of this library.
void checkClientVersion(const ProductInfo& product);
