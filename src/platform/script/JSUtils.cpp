#include "platform/script/JSUtils.h"

#include "core/Enums.h"
#include "core/log/LogChannel.h"
#include "core/sync/AbandonableCall.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptInterrupt.h"
#include "platform/system/Automation.h"

#include <comdef.h>

#include <memory>
#include <optional>

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"JSUtils"};

/// They take the place of the browser's own, which would show something.
constexpr std::wstring_view kStubs = L"\n function alert(text){}\n function confirm(text){} \n"
                                     L" function prompt(text1, text2){} \n function open(text){} \n"
                                     L" function print(text){} \n";

/// Lower codes of an exception record are reserved.
constexpr WORD kFirstExceptionCode = 1001;

struct ErrorText {
    const wchar_t* name;
    const wchar_t* message;
};

/// In the order of ScriptStep.
constexpr ErrorText kErrorTexts[] = {
    {L"JSCoCreateInstanceError", L"Could not create HTML Document Instance."},
    {L"JSSafeArrayCreateError", L"Could not create SAFEARRAY."},
    {L"JSStringAllocError", L"String allocation for HTML document failed."},
    {L"JSSafeArrayLockError", L"Could not lock SAFEARRAY."},
    {L"JSSafeArrayLockReleaseError", L"Could not release lock on SAFEARRAY."},
    {L"JSHTMLDocWriteError", L"Could not write to HTML Document Instance."},
    {L"JSHTMLDocCloseError", L"Could not close HTML Document Instance."},
    {L"JSSafeArrayDestroyError", L"Could not destroy SAFEARRAY."},
    {L"JSGetScriptObjError", L"Could not get Script Object."},
    {L"JSScriptFnIDError", L"Could not get Function ID from Script Object."},
    {L"JSExecuteScriptError", L"Could not execute script."},
    {L"JSScriptExceptionError", L"Exception occured while executing the script."},
    {L"JSScriptNotStringError", L"Output of the script is not a String."},
    {L"JSScriptNullError", L"Output String is NULL."},
};
static_assert(std::size(kErrorTexts) == toUnderlying(ScriptStep::NullString) + 1);

/// Logs the error, and returns it as the caller gets it.
std::wstring report(const ScriptError& error)
{
    const auto [name, message] = kErrorTexts[toUnderlying(error.step)];
    if (SUCCEEDED(error.result)) {
        kLog.error(L"%s", message);
        return name;
    }
    const std::wstring reason = _com_error(error.result).ErrorMessage();
    kLog.error(L"%s Error %s", message, reason);
    return concat(name, L"|", reason);
}

/// No name of the script's own can be the same.
std::wstring newWrapperName()
{
    std::wstring name = L"A" + StringUtils::CreateGUIDString();
    std::erase_if(name, [](wchar_t character) { return character == L'{' || character == L'}' || character == L'-'; });
    return name;
}

std::wstring buildSource(const std::wstring& script, const std::wstring& functionName, std::size_t argumentCount,
                         const std::wstring& wrapperName)
{
    std::vector<std::wstring> names;
    for (std::size_t position = 1; position <= argumentCount; ++position)
        names.push_back(L"arg" + std::to_wstring(position));
    const std::wstring parameters = joinStrings(names, L",");
    return concat(kStubs, L"  function ", wrapperName, L"(", parameters, L") { try { return ", functionName, L"(",
                  parameters, L"); } catch(e) { return false; } } ", script);
}

std::unique_ptr<ScriptHost> createHost(ScriptInterrupt& interrupt)
{
    try {
        return createDocumentHost();
    } catch (const ScriptError&) {
        return createEngineHost(interrupt);
    }
}

std::wstring call(IDispatch& script, const std::wstring& name, const std::vector<std::wstring>& arguments)
{
    const UniqueBstr ownedName = makeBstr(name);
    BSTR names[] = {ownedName.get()};
    DISPID function = DISPID_UNKNOWN;
    checkScriptStep(ScriptStep::FindFunction,
                    script.GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &function));

    std::vector<Variant> lastFirst(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters{.rgvarg = lastFirst.data(), .cArgs = static_cast<UINT>(lastFirst.size())};
    Variant answer;
    EXCEPINFO exception{};
    const HRESULT result =
        script.Invoke(function, IID_NULL, 0, DISPATCH_METHOD, &parameters, &answer, &exception, nullptr);
    for (const BSTR text : {exception.bstrSource, exception.bstrDescription, exception.bstrHelpFile})
        SysFreeString(text);

    checkScriptStep(ScriptStep::Execute, result);
    if (exception.scode == 0 ? exception.wCode >= kFirstExceptionCode : exception.wCode == 0)
        throw ScriptError(ScriptStep::Exception);
    if (answer.vt != VT_BSTR)
        throw ScriptError(ScriptStep::NotString);
    if (!answer.bstrVal)
        throw ScriptError(ScriptStep::NullString);
    return *answer.asText();
}

/// What a run hands to the thread that waits for it. That thread logs the error, so that a run that was left behind
/// says nothing once the run has moved on.
struct Outcome {
    std::wstring text;
    std::optional<ScriptError> error;
};

Outcome runHere(const std::wstring& script, const std::wstring& functionName,
                const std::vector<std::wstring>& arguments, ScriptInterrupt& interrupt)
{
    const ComApartment apartment;
    try {
        const std::wstring wrapperName = newWrapperName();
        const std::unique_ptr<ScriptHost> host = createHost(interrupt);
        const ComPtr<IDispatch> loaded = host->load(buildSource(script, functionName, arguments.size(), wrapperName));
        return {call(*loaded.Get(), wrapperName, arguments)};
    } catch (const ScriptError& error) {
        return {{}, error};
    } catch (const std::exception&) {
        return {{}, ScriptError(ScriptStep::AllocateText)};
    }
}

ScriptError stopError(const JSUtils::ScriptStop& stop)
{
    const bool cancelled = stop.cancel && stop.cancel->isSet();
    return ScriptError(ScriptStep::Execute, cancelled ? E_ABORT : HRESULT_FROM_WIN32(ERROR_TIMEOUT));
}

} // namespace

bool JSUtils::ExecuteScriptFunction(const std::wstring& script, const std::wstring& functionName,
                                    const std::vector<std::wstring>& arguments, std::wstring& result,
                                    const ScriptStop& stop)
{
    result.clear();
    const auto interrupt = std::make_shared<ScriptInterrupt>();
    std::optional<Outcome> outcome = callAbandonably<Outcome>(
        stop.limit,
        [script, functionName, arguments, interrupt] { return runHere(script, functionName, arguments, *interrupt); },
        stop.cancel);
    if (!outcome) {
        interrupt->interrupt();
        outcome = Outcome{{}, stopError(stop)};
    }
    if (outcome->error) {
        result = report(*outcome->error);
        return false;
    }
    result = std::move(outcome->text);
    return true;
}
