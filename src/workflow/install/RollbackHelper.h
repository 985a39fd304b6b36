#pragma once

#include "workflow/tasks/RunningTask.h"

#include <string>

namespace RollbackHelper {

/// One ROLLBACK task: undoes what this run's install of the package did to the machine and to the records. It never
/// fails, so that the other packages are rolled back too.
void run(RunningTask& task);

/// After the ROLLBACK tasks: puts the installed build on record as it was before the run, and takes a product that the
/// run brought for the first time off the record. Answers an error text, which is empty on success.
std::wstring restoreRecords(const ApplicationManager& product);

/// For a product that an ended run brought for the first time and did not record, once its ROLLBACK tasks are done:
/// takes its rows off the record in one transaction that first reads that it is still unrecorded. When another
/// installer has recorded it meanwhile, every row of it stays. Answers an error text, which is empty on success.
std::wstring forgetUnclaimedProduct(const ApplicationManager& product);

} // namespace RollbackHelper
