#include "workflow/products/ProductSet.h"

#include "platform/process/ProcessIdentity.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

bool isEnterpriseMode(ClientMode clientMode)
{
    if (clientMode != ClientMode::Deployment || !ProcessUtils::IsSystemProcess())
        return false;
    kLog.info(L"Enabling Enteprise mode as running under system process");
    return true;
}

} // namespace

ProductSet::ProductSet(ClientMode clientMode, const FelkoProductRequest& request, ProgressSink& progress,
                       RunState& state)
    : clientMode_(clientMode), request_(request), progress_(progress), state_(state)
{
}

void ProductSet::init(WorkflowType type, bool esdMode, const PropertyMap& serviceAddresses)
{
    PropertyMap properties = serviceAddresses;
    properties[L"IsEnterpriseMode"] = isEnterpriseMode(clientMode_) ? L"true" : L"false";

    const auto addRequested = [&](const RequestedProductInfo& requested, bool isDependency) {
        properties[L"esdDirectory"] = requested.esdDirectory;
        properties[L"Platform"] = requested.platform;
        properties[L"BuildVersion"] = requested.buildVersion;
        properties[L"BuildGuid"] = requested.buildGuid;
        add({.clientMode = clientMode_,
             .sapCode = requested.sapCode,
             .version = requested.version,
             .workflowType = type,
             .esdMode = esdMode && !requested.esdDirectory.empty(),
             .isDependency = isDependency},
            properties);
    };

    addRequested(request_.driver, false);
    for (const RequestedProductInfo& dependency : request_.dependencies)
        addRequested(dependency, true);
}

void ProductSet::addForRemoval(const ProductId& installed, bool isDependency)
{
    add({.clientMode = clientMode_,
         .sapCode = installed.sapCode,
         .version = installed.version,
         .workflowType = WorkflowType::Uninstall,
         .esdMode = driver().esdMode(),
         .isDependency = isDependency,
         .isImplied = true},
        {{L"Platform", installed.platform}});
}

void ProductSet::add(ProductSetup setup, const PropertyMap& properties)
{
    auto product = std::make_unique<ApplicationManager>(std::move(setup), progress_, state_);
    product->setProperties(properties);
    product->setProperties(request_.settings.getPropertyMap());

    const NamedLockGuard guard(lock_);
    products_.push_back(std::move(product));
}

ProductSet::Products ProductSet::all() const
{
    Products products;
    for (const auto& product : products_)
        products.push_back(product.get());
    return products;
}

ProductSet::Products ProductSet::dependencies() const
{
    Products products = all();
    std::erase(products, &driver());
    return products;
}

ProductSet::Products ProductSet::active() const
{
    Products products = all();
    std::erase_if(products, [](const ApplicationManager* product) { return product->isSkipped(); });
    return products;
}

void ProductSet::applyResumeSettings(const JVProperty& settings)
{
    const NamedLockGuard guard(lock_);
    for (const auto& product : products_)
        product->applyResumeSettings(settings);
}

void ProductSet::releaseProductLocks() noexcept
{
    for (const auto& product : products_)
        product->releaseProductLock();
}
