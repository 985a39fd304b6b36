#pragma once

#include "workflow/products/ProductSet.h"
#include "workflow/tasks/PackageProcessor.h"

#include <string>

/// What brings the installed builds of a run's products back: undoing what the run installed, putting back the
/// backed-up folders and the records, and repairing the installed builds. The steps run one after the other on one
/// thread, with no other task running, and each answers false when it could not do all of its work.
class RollbackSteps {
public:
    /// All three outlive it.
    RollbackSteps(ProductSet::Products products, PackageProcessor& processor, ProgressManager& progress);

    bool undoInstalls();

    /// Adds the texts of what could not be put back to `errors`.
    bool restoreFilesAndRecords(std::wstring& errors);

    /// The backup holds only files. This brings back the rest: registry values, shortcuts, what programs had set up.
    bool repairInstalledBuilds();

    /// False until the records of every product are as they were before the run: until then a later run has to see to
    /// them.
    bool hasRestoredRecords() const noexcept { return recordsRestored_; }

private:
    bool waitForTasks();

    const ProductSet::Products products_;
    PackageProcessor& processor_;
    ProgressManager& progress_;
    bool recordsRestored_ = false;
};
