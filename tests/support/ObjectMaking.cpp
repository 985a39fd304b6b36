#include "support/ObjectMaking.h"

#include "core/sync/Event.h"
#include "support/ImportSlot.h"
#include "support/LibraryLoads.h"
#include "support/Waiting.h"

#include <atomic>
#include <optional>

// No import library has the diagnostics' ids.
#include <initguid.h>

#include <dxdiag.h>
#include <wbemidl.h>

extern decltype(&CoCreateInstance) comObjectMaker asm("__imp_CoCreateInstance");

namespace test {
namespace {

/// It outlives the tests, since a probe that was left behind may still call it.
enum class LoadFirst { Nothing, StuckLibrary, DisplayLibrary };

struct Rules {
    std::atomic<LoadFirst> loadForManagement = LoadFirst::Nothing;
    /// How many locators of the management service are made before the rest wait; none wait while it is negative.
    std::atomic<int> locatorsBeforeTheHold = -1;
    Event managementAsked{Event::Reset::Manual};
    Event managementMayAnswer{Event::Reset::Manual};
    std::atomic<bool> refuseDiagnostics = false;
    std::atomic<bool> holdDiagnostics = false;
    Event diagnosticsAsked{Event::Reset::Manual};
    Event diagnosticsMayAnswer{Event::Reset::Manual};
} rules;

decltype(&CoCreateInstance) realComObjectMaker;
std::optional<ImportSlot<decltype(&CoCreateInstance)>> slot;

HRESULT WINAPI makeAsTheTestSays(REFCLSID type, IUnknown* outer, DWORD context, REFIID wanted, void** object)
{
    if (type == CLSID_WbemLocator) {
        switch (rules.loadForManagement.exchange(LoadFirst::Nothing)) {
        case LoadFirst::StuckLibrary:
            LoadLibraryW(StuckLoad::library().c_str());
            break;
        case LoadFirst::DisplayLibrary:
            LoadLibraryW(DisplayLoad::library().c_str());
            break;
        case LoadFirst::Nothing:
            break;
        }
    }
    if (type == CLSID_WbemLocator && rules.locatorsBeforeTheHold >= 0 && rules.locatorsBeforeTheHold-- == 0) {
        rules.managementAsked.set();
        rules.managementMayAnswer.wait();
    }
    if (type == CLSID_DxDiagProvider && rules.refuseDiagnostics)
        return REGDB_E_CLASSNOTREG;
    if (type == CLSID_DxDiagProvider && rules.holdDiagnostics) {
        rules.diagnosticsAsked.set();
        rules.diagnosticsMayAnswer.wait();
    }
    return realComObjectMaker(type, outer, context, wanted, object);
}

} // namespace

ObjectMaking::ObjectMaking()
{
    rules.diagnosticsAsked.reset();
    rules.diagnosticsMayAnswer.reset();
    rules.managementAsked.reset();
    rules.managementMayAnswer.reset();
    slot.emplace(comObjectMaker, makeAsTheTestSays, realComObjectMaker);
}

ObjectMaking::~ObjectMaking()
{
    rules.loadForManagement = LoadFirst::Nothing;
    rules.refuseDiagnostics = false;
    releaseDiagnostics();
    rules.locatorsBeforeTheHold = -1;
    rules.managementMayAnswer.set();
    slot.reset();
}

void ObjectMaking::refuseDiagnostics()
{
    rules.refuseDiagnostics = true;
}

void ObjectMaking::holdDiagnostics()
{
    rules.holdDiagnostics = true;
}

void ObjectMaking::releaseDiagnostics()
{
    rules.holdDiagnostics = false;
    rules.diagnosticsMayAnswer.set();
}

bool ObjectMaking::diagnosticsAsked() const
{
    return rules.diagnosticsAsked.waitFor(kPatience);
}

void ObjectMaking::holdManagement(int locatorsFirst)
{
    rules.locatorsBeforeTheHold = locatorsFirst;
}

bool ObjectMaking::managementAsked() const
{
    return rules.managementAsked.waitFor(kPatience);
}

void ObjectMaking::loadStuckLibraryForManagement()
{
    rules.loadForManagement = LoadFirst::StuckLibrary;
}

void ObjectMaking::loadDisplayLibraryForManagement()
{
    rules.loadForManagement = LoadFirst::DisplayLibrary;
}

} // namespace test
