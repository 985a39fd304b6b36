#include "workflow/WorkflowRun.h"

#include "db/FelkoDBHelper.h"
#include "workflow/recovery/InterruptedRun.h"

#include <algorithm>

namespace {

bool isOnRecord(const ProductId& product, FelkoDBHelper& db)
{
    const bool hasRows = countsAsInstalled(db.getProductInstallStatus(product, InstallFolderCheck::Skipped)) ||
                         !db.getInstalledPackageList(product).empty();
    db.throwIfFailed();
    return hasRows;
}

} // namespace

/// A run that was killed left its work half done. It is finished or undone before this run reads what is installed.
void WorkflowRun::finishInterruptedRuns()
{
    std::vector<std::wstring> sapCodes{request_.driver.sapCode};
    for (const RequestedProductInfo& dependency : request_.dependencies)
        sapCodes.push_back(dependency.sapCode);

    for (std::unique_ptr<RunNote>& note : RunNote::findNaming(sapCodes)) {
        stopIfCancelled();
        const std::vector<NotedProduct> noted = note->products();
        const auto driver = std::ranges::find(noted, false, &NotedProduct::isDependency);
        const bool removedThisDriver = note->operation() == WorkflowType::Uninstall && driver != noted.end() &&
                                       driver->build.sapCode == request_.driver.sapCode;
        std::vector<ProductId> left = InterruptedRun(*note, clientMode_).finish();
        if (removedThisDriver)
            interruptedRemovals_ = std::move(left);
    }
}

/// A retried uninstall goes on where the one before stopped: with the products that that one had selected, also once
/// the driver product itself is gone.
void WorkflowRun::addInterruptedRemovals()
{
    if (!interruptedRemovals_)
        return;
    ApplicationManager& driver = products_.driver();
    driver.resumeInterruptedRemoval();
    for (const ProductId& product : *interruptedRemovals_) {
        const bool isKnown = std::ranges::count(products_.all(), product.sapCode, &ApplicationManager::sapCode) != 0;
        if (!isKnown)
            products_.addForRemoval(product, true);
    }
}

/// Before the first task changes anything, so that a later run can finish or undo whatever this one gets to.
void WorkflowRun::beginNote(WorkflowType type)
{
    if (type != WorkflowType::Install && type != WorkflowType::Uninstall)
        return;

    ProductSet::Products products = products_.active();
    // A retried uninstall finds the note by its driver product, also once that is gone.
    if (type == WorkflowType::Uninstall && products_.driver().isSkipped())
        products.insert(products.begin(), &products_.driver());

    std::vector<NotedProduct> noted;
    for (const ApplicationManager* product : products)
        noted.push_back(product->notedProduct());
    note_ = std::make_unique<RunNote>(type, canRollBack(), std::move(noted));
    for (ApplicationManager* product : products_.active())
        product->noteIn(*note_);
}

/// Before the final record, after which the client may start the next run: that must find no work of this one left.
void WorkflowRun::settleNote(const RunResult& result) noexcept
{
    if (!note_)
        return;
    try {
        if (rollbackLeftRecords_) {
            kLog.warn(L"The rollback could not restore all records. The next run of these products completes it");
            for (ApplicationManager* product : products_.all())
                product->keepBackup();
            return;
        }
        const NewDependencies dependencies = undoUnclaimedProducts();
        if (dependencies == NewDependencies::Failed)
            return;
        if (result.state != FELKO_PROGRESS_COMPLETED && keepsRemovalsForARetry())
            return;
        // Deleted later, they would be lost to a kill in between.
        for (ApplicationManager* product : products_.all()) {
            product->discardBackup();
            product->discardWorkFolders();
        }
        if (dependencies == NewDependencies::LeftToOthers)
            return;
    } catch (const std::exception&) {
        kLog.error(L"The note of the run could not be settled");
    }
    note_->remove();
}

/// A run that ends without its records leaves nothing that lists a dependency that it brought for the first time, nor
/// anything that names it for an uninstall; nor does one that completes without a soft dependency that failed. A
/// rollback has undone such a dependency already. When the records of one could not all go, the note stays, and the
/// next run of these products completes the work. One whose lock another installer holds, since this run went on
/// without it, is left to the next run of that product, which the note then names alone.
WorkflowRun::NewDependencies WorkflowRun::undoUnclaimedProducts()
{
    const std::vector<NotedProduct> noted = note_->products();
    if (hasRolledBack_ || std::ranges::none_of(noted, &NotedProduct::isNewDependency))
        return NewDependencies::Settled;
    try {
        const bool isSettled = InterruptedRun(*note_, clientMode_, heldProductLocks()).undoUnclaimedProducts();
        return isSettled ? NewDependencies::Settled : NewDependencies::LeftToOthers;
    } catch (const std::exception&) {
        kLog.error(L"A dependency that the run brought could not be taken off the records. The next run of these "
                   L"products completes it");
        return NewDependencies::Failed;
    }
}

std::vector<std::wstring> WorkflowRun::heldProductLocks() const
{
    std::vector<std::wstring> held;
    for (const ApplicationManager* product : products_.all()) {
        if (product->holdsProductLock())
            held.push_back(product->sapCode());
    }
    return held;
}

/// An uninstall that stops once the driver product is gone, but before all that it had selected is, leaves the rest to
/// a retried uninstall of the driver: no record names them for it any more.
bool WorkflowRun::keepsRemovalsForARetry()
{
    if (note_->operation() != WorkflowType::Uninstall)
        return false;
    const std::vector<NotedProduct> noted = note_->products();
    FelkoDBHelper db(LumOpenMode::Read);
    std::vector<ProductId> left;
    for (const NotedProduct& product : noted) {
        if (isOnRecord(product.build, db))
            left.push_back(product.build);
    }
    const auto driver = std::ranges::find(noted, false, &NotedProduct::isDependency);
    if (driver == noted.end() || left.empty() || isOnRecord(driver->build, db))
        return false;

    left.push_back(driver->build);
    note_->keepOnly(left);
    return true;
}
