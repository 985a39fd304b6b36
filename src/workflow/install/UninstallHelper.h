#pragma once

#include "workflow/tasks/RunningTask.h"

namespace UninstallHelper {

/// One UN-INSTALL task: runs the package's stored uninstall manifest. Its records go when its product is committed.
/// A package that an update leaves as it is loses only its records, and at once.
///
/// A manifest that is missing or was altered runs nothing, and the task still succeeds: there is no other way to be rid
/// of a broken product.
void run(RunningTask& task);

} // namespace UninstallHelper
