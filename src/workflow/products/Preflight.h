#pragma once

#include "workflow/products/ProductSet.h"

// What a run does just before its tasks start.

/// Whether all the products that go to the driver product's drive fit on it. Throws Status::DiskFull, or for a product
/// that is installed already Status::DiskFullForUpdate.
void checkDiskSpace(const ProductSet& products, bool rollbackEnabled);

/// Returns once none of the products' programs runs, and asks the user to close them until then. It ends no program.
/// Throws JV::EException at a cancel.
void checkConflictingProcesses(const ProductSet& products, const JVProperty& requestSettings, RunState& state,
                               ProgressSink& progress);

/// Has the shared desktop components install the runtime libraries that the product needs. A failure is only logged.
void installRuntimes(const ApplicationManager& driver);
