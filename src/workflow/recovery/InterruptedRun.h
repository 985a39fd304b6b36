#pragma once

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/run/RunNote.h"
#include "workflow/products/ProductSet.h"
#include "workflow/progress/ProgressManager.h"
#include "workflow/tasks/PackageProcessor.h"

#include <memory>
#include <vector>

/// The work of a run that ended without finishing it, as its note tells it, and what finishes it: with the rollback
/// feature the installed builds come back from their backup, as after any other failure of an update; without it, what
/// the run placed and did not record goes, so that the records describe the disk. A run that recorded its builds is
/// past that point, and only its clean-up is left. Of an uninstall, the products that it left without packages go.
///
/// It belongs to the thread of the run that found the note, and runs its own tasks, which report to nobody and which
/// a cancel of that run does not stop.
class InterruptedRun {
public:
    InterruptedRun(std::unique_ptr<RunNote> note, ClientMode clientMode);
    InterruptedRun(const InterruptedRun&) = delete;
    InterruptedRun& operator=(const InterruptedRun&) = delete;

    /// Throws Status::DatabaseError when the records cannot be set right. The note and the backup then stay for a
    /// later run.
    ///
    /// For an uninstall it answers the products that the run had selected and that are still on record, for a retried
    /// uninstall to reach.
    std::vector<ProductId> finish();

private:
    static constexpr LogChannel kLog{L"Felko", L"InterruptedRun"};

    void finishInstall();
    std::vector<ProductId> removeEmptiedProducts();
    void completeHandovers() const;
    void deleteWorkFolders() const;
    void finishListings() const;
    bool hasRecordedItsBuilds() const;
    void adoptProducts(bool unrecordedOnly);
    ProductSet::Products products() const;
    void rollBack();
    void deleteSupersededManifests() const;

    const std::unique_ptr<RunNote> note_;
    const ClientMode clientMode_;
    RunState state_;
    ProgressManager progress_;
    std::vector<std::unique_ptr<ApplicationManager>> products_;
    PackageProcessor processor_;
};
