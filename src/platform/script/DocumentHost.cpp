#include "core/text/Strings.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptHost.h"
#include "platform/system/Automation.h"

#include <mshtml.h>

namespace {

constexpr std::wstring_view kPageHead = L"<!DOCTYPE html>\n<html>\n<head>\n"
                                        L"<meta http-equiv=\"x-ua-compatible\" content=\"IE=8\"/>\n"
                                        L"<script type=\"text/javascript\">";
constexpr std::wstring_view kPageTail = L"\n</script></head><body></body></html>";

using UniqueSafeArray = UniqueResource<SAFEARRAY*, SafeArrayDestroy>;

UniqueSafeArray arrayOfOneText(std::wstring_view text)
{
    UniqueSafeArray array(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    if (!array)
        throw ScriptError(ScriptStep::CreateArray);
    UniqueBstr copy = makeBstr(text);

    void* data = nullptr;
    checkScriptStep(ScriptStep::LockArray, SafeArrayAccessData(array.get(), &data));
    auto* const element = static_cast<VARIANT*>(data);
    element->vt = VT_BSTR;
    element->bstrVal = copy.release();
    checkScriptStep(ScriptStep::UnlockArray, SafeArrayUnaccessData(array.get()));
    return array;
}

class DocumentHost final : public ScriptHost {
public:
    DocumentHost()
    {
        checkScriptStep(ScriptStep::CreateHost, CoCreateInstance(__uuidof(HTMLDocument), nullptr, CLSCTX_INPROC_SERVER,
                                                                 IID_PPV_ARGS(document_.GetAddressOf())));
    }

    ComPtr<IDispatch> load(const std::wstring& source) override
    {
        UniqueSafeArray page = arrayOfOneText(concat(kPageHead, source, kPageTail));
        checkScriptStep(ScriptStep::WriteDocument, document_->write(page.get()));
        checkScriptStep(ScriptStep::CloseDocument, document_->close());
        checkScriptStep(ScriptStep::DestroyArray, SafeArrayDestroy(page.release()));

        ComPtr<IDispatch> script;
        checkScriptStep(ScriptStep::GetScriptObject, document_->get_Script(script.GetAddressOf()));
        return script;
    }

private:
    ComPtr<IHTMLDocument2> document_;
};

} // namespace

std::unique_ptr<ScriptHost> createDocumentHost()
{
    return std::make_unique<DocumentHost>();
}
