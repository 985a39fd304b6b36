#include "platform/script/ScriptError.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptInterrupt.h"
#include "platform/system/Automation.h"

#include <activscp.h>
#include <objsafe.h>
#include <urlmon.h>

namespace {

/// The language of the page's document mode, which has JSON.
constexpr LONG kLanguageVersion = 2;

constexpr DWORD kUntrustedScript =
    INTERFACESAFE_FOR_UNTRUSTED_DATA | INTERFACE_USES_DISPEX | INTERFACE_USES_SECURITY_MANAGER;

/// Gives the script no objects of its own, shows no errors, and forbids whatever the engine asks leave for.
/// It counts no references: it outlives the engine.
class ClosedSite final : public IActiveScriptSite, public IServiceProvider, public IInternetHostSecurityManager {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        *object = nullptr;
        if (id == __uuidof(IUnknown) || id == __uuidof(IActiveScriptSite))
            *object = static_cast<IActiveScriptSite*>(this);
        else if (id == __uuidof(IServiceProvider))
            *object = static_cast<IServiceProvider*>(this);
        else if (id == __uuidof(IInternetHostSecurityManager))
            *object = static_cast<IInternetHostSecurityManager*>(this);
        return *object ? S_OK : E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID id, void** object) override
    {
        *object = nullptr;
        return service == __uuidof(IInternetHostSecurityManager) ? QueryInterface(id, object) : E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE GetSecurityId(BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE ProcessUrlAction(DWORD, BYTE* policy, DWORD policySize, BYTE*, DWORD, DWORD,
                                               DWORD) override
    {
        if (policy && policySize >= sizeof(DWORD))
            *reinterpret_cast<DWORD*>(policy) = URLPOLICY_DISALLOW;
        return S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(REFGUID, BYTE**, DWORD*, BYTE*, DWORD, DWORD) override
    {
        return E_ACCESSDENIED;
    }
};

class EngineHost final : public ScriptHost {
public:
    explicit EngineHost(ScriptInterrupt& interrupt) : interrupt_(interrupt)
    {
        CLSID engineClass{};
        check(CLSIDFromProgID(L"JScript", &engineClass));
        check(CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(engine_.GetAddressOf())));

        check(engineAs<IObjectSafety>(IID_IObjectSafety)
                  ->SetInterfaceSafetyOptions(__uuidof(IActiveScriptParse), kUntrustedScript, kUntrustedScript));
        Variant version;
        version.vt = VT_I4;
        version.lVal = kLanguageVersion;
        check(engineAs<IActiveScriptProperty>()->SetProperty(SCRIPTPROP_INVOKEVERSIONING, nullptr, &version));
    }

    ~EngineHost() override
    {
        interrupt_.detach();
        engine_->Close();
    }

    ComPtr<IDispatch> load(const std::wstring& source) override
    {
        const ComPtr<IActiveScriptParse> parser = engineAs<IActiveScriptParse>();
        check(engine_->SetScriptSite(&site_));
        check(parser->InitNew());
        check(engine_->SetScriptState(SCRIPTSTATE_STARTED));
        if (!interrupt_.attach(*engine_.Get()))
            throw ScriptError(ScriptStep::Execute, E_ABORT);

        // As in a page, an error ends the source's own statements but leaves the functions that it has defined.
        parser->ParseScriptText(source.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                                nullptr);

        ComPtr<IDispatch> script;
        checkScriptStep(ScriptStep::GetScriptObject, engine_->GetScriptDispatch(nullptr, script.GetAddressOf()));
        return script;
    }

private:
    static void check(HRESULT result) { checkScriptStep(ScriptStep::CreateHost, result); }

    template <typename Interface>
    ComPtr<Interface> engineAs(REFIID id = __uuidof(Interface)) const
    {
        ComPtr<Interface> other;
        check(engine_->QueryInterface(id, reinterpret_cast<void**>(other.GetAddressOf())));
        return other;
    }

    ScriptInterrupt& interrupt_;
    ClosedSite site_;
    ComPtr<IActiveScript> engine_;
};

} // namespace

std::unique_ptr<ScriptHost> createEngineHost(ScriptInterrupt& interrupt)
{
    return std::make_unique<EngineHost>(interrupt);
}
