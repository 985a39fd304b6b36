#pragma once

#include "catalogue/coexistence/ProductLock.h"
#include "catalogue/product/ApplicationManager.h"
#include "catalogue/run/RunNote.h"
#include "workflow/products/ProductSet.h"
#include "workflow/progress/ProgressManager.h"
#include "workflow/tasks/PackageProcessor.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

/// The work of a run that ended without finishing it, as its note tells it, and what finishes it: with the rollback
/// feature the installed builds come back from their backup, as after any other failure of an update; without it, what
/// the run placed and did not record goes, so that the records describe the disk. A run that recorded its builds is
/// past that point, and only its clean-up is left. Of an uninstall, the products that it left without packages go.
///
/// A dependency that the run brought for the first time goes whole, also what it recorded of its packages, unless it is
/// on record as a product: no user would ever find it otherwise, since only a product on record is listed among the
/// installed programs, and only a recorded build names its dependencies for their uninstall.
///
/// It changes a product only while it holds that product's lock: another installer that holds it may be installing the
/// product at this moment, and the run that wrote the note may even be at work still. Such a product is left as it is,
/// and the note stays, naming just those, for a later run. Of the work folders it deletes only those that are the
/// library's own, so that a name that the run noted and found taken never costs somebody else their folder.
///
/// It belongs to the thread of the run that found the note, and runs its own tasks, which report to nobody and which
/// a cancel of that run does not stop.
class InterruptedRun {
public:
    /// The note outlives it. `heldLocks` are the codes of the products whose locks the caller holds itself.
    InterruptedRun(RunNote& note, ClientMode clientMode, std::vector<std::wstring> heldLocks = {});
    InterruptedRun(const InterruptedRun&) = delete;
    InterruptedRun& operator=(const InterruptedRun&) = delete;

    /// Throws Status::DatabaseError when the records cannot be set right. The note and the backup then stay for a
    /// later run. Throws Status::XmlError when the note cannot be cut to the products that others hold; it then stays
    /// whole.
    ///
    /// For an uninstall it answers the products that the run had selected and that are still on record, for a retried
    /// uninstall to reach.
    std::vector<ProductId> finish();

    /// For the run that writes the note, once it has ended without recording its builds and without a rollback: undoes
    /// the dependencies that it brought for the first time, as the next run would after a kill. Throws
    /// Status::DatabaseError when their records cannot all go; the note must then stay for a later run. False when
    /// another installer holds the lock of one: the note then names just those, and must stay too.
    bool undoUnclaimedProducts();

private:
    static constexpr LogChannel kLog{L"Felko", L"InterruptedRun"};

    void claimProducts(std::span<const NotedProduct> products);
    bool isClaimed(const std::wstring& sapCode) const;
    std::vector<std::wstring> claimedProductKeys() const;
    bool keepsWhatOthersHold();
    void finishInstall();
    std::vector<ProductId> removeEmptiedProducts();
    void completeHandovers() const;
    void deleteWorkFolders() const;
    void finishListings() const;
    bool hasRecordedItsBuilds() const;
    void adoptProducts(bool unrecordedOnly);
    void adoptProduct(const NotedProduct& noted, bool unrecordedOnly);
    std::vector<std::wstring> findUnclaimedProducts() const;
    bool isUnclaimed(const std::wstring& sapCode) const;
    void undoAdoptedInstalls();
    ProductSet::Products products() const;
    void rollBack();
    void deleteSupersededManifests() const;

    RunNote& note_;
    const ClientMode clientMode_;
    const std::vector<std::wstring> heldLocks_;
    std::vector<std::unique_ptr<ProductLock>> locks_; ///< Released once all that they guard is done with.
    std::vector<std::wstring> claimed_;               ///< The codes of the products that it may change.
    std::vector<ProductId> heldElsewhere_;            ///< The builds whose work it leaves to a later run.
    std::vector<std::wstring> unclaimed_; ///< The codes of the products that undoUnclaimedProducts would undo.
    RunState state_;
    ProgressManager progress_;
    std::vector<std::unique_ptr<ApplicationManager>> products_;
    PackageProcessor processor_;
};
