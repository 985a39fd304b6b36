#pragma once

#include "core/WorkflowType.h"
#include "db/LumRecords.h"

#include <string>
#include <vector>

class ApplicationManager;
class FelkoDBHelper;

/// What a request to install comes to, given what is on the machine.
struct PreviousInstallation {
    WorkflowType type;
    ProductId build;             ///< The installed one; the requested one when there is none.
    bool folderIsGone = false;   ///< It is on record, but its folder was deleted.
    bool hasAllAskedFor = false; ///< It is the requested build, with the requested languages and modules.
    std::wstring folderToKeep{};
    std::vector<std::wstring> modulesToKeep{};
};

/// For a product whose Application.json has been read and whose modules are selected.
/// Throws Status::HigherAppVersionInstalled rather than let an app package be replaced by a lower version.
PreviousInstallation findPreviousInstallation(const ApplicationManager& product, FelkoDBHelper& db);
