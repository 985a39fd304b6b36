#pragma once

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/request/FelkoProductRequest.h"
#include "core/sync/NamedLock.h"
#include "db/LumRecords.h"

#include <memory>
#include <vector>

/// The products of one run: the driver product, and then its dependencies.
///
/// It belongs to the workflow's thread, except for applyResumeSettings, which any thread may call.
class ProductSet {
public:
    using Products = std::vector<ApplicationManager*>;

    /// All four outlive the set.
    ProductSet(ClientMode clientMode, const FelkoProductRequest& request, ProgressSink& progress, RunState& state);

    /// Creates the products that the request names. Those with a media folder use it only in `esdMode`.
    void init(WorkflowType type, bool esdMode, const PropertyMap& serviceAddresses);

    /// An installed dependency that the run removes although the request does not name it.
    void addForRemoval(const ProductId& installed, bool isDependency);

    ApplicationManager& driver() const noexcept { return *products_.front(); }
    Products all() const;
    Products dependencies() const;

    /// Those that are not skipped at this moment.
    Products active() const;

    void applyResumeSettings(const JVProperty& settings);
    void releaseProductLocks() noexcept;

private:
    void add(ProductSetup setup, const PropertyMap& properties);

    const ClientMode clientMode_;
    const FelkoProductRequest& request_;
    ProgressSink& progress_;
    RunState& state_;

    NamedLock lock_{L"ProductSet"}; ///< Between adding a product and a resume.
    std::vector<std::unique_ptr<ApplicationManager>> products_;
};
