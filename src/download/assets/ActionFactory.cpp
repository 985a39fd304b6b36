#include "download/assets/ActionFactory.h"

#include "core/log/LoggerHolder.h"
#include "download/assets/AssetBase.h"

namespace zerva::PackageDownloadManager {
namespace {

constexpr const wchar_t* kComponent = L"ActionFactory";

class ExtractAction final : public ActionBase {
public:
    ActionResult execute(AssetBase& asset) override { return asset.unzip(); }
};

} // namespace

std::unique_ptr<ActionBase> ActionFactory::createAction(const XMLNode& element)
{
    const XMLNode name = element.child(L"name");
    if (!name)
        return nullptr;
    if (name.text() != L"extract") {
        getPDMLogger().error(kComponent, L"The action name %s does not correspond to any action type", name.text());
        return nullptr;
    }
    auto action = std::make_unique<ExtractAction>();
    if (!action->initialize(element)) {
        getPDMLogger().warn(kComponent, L"The action initialization failed");
        return nullptr;
    }
    return action;
}

} // namespace zerva::PackageDownloadManager
