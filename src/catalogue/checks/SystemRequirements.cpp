#include "catalogue/checks/SystemRequirements.h"

#include "catalogue/metadata/Json.h"
#include "catalogue/product/ApplicationManager.h"
#include "catalogue/run/RunState.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/hardware/HardwareSummary.h"
#include "platform/script/JSUtils.h"
#include "platform/system/OSUtils.h"
#include "platform/system/SystemVersion.h"
#include "platform/system/UserLocale.h"

#include <json/writer.h>

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

bool leavesScriptToLibrary(ClientMode mode)
{
    using enum ClientMode;
    return mode == Deployment || mode == Standalone || mode == RemoteDeployment || mode == Bootstrapper;
}

std::wstring messageLocale(const ApplicationManager& product)
{
    std::wstring locale = product.getProperty(L"uiDisplayLanguage");
    if (locale.empty())
        locale = HardwareUtils::GetUserLocale();
    if (locale.empty()) {
        const std::wstring languages = product.getProperty(L"installLanguage");
        locale = languages.substr(0, languages.find(L','));
    }
    return locale.empty() ? L"en_US" : locale;
}

std::wstring clientInfoJson(const ApplicationManager& product)
{
    Json::Value info;
    info["context"] = "KRQ";
    info["installDirectory"] = toUTF8String(product.getExpandedProperty(L"installDir"));
    info["locale"] = toUTF8String(messageLocale(product));
    return fromUTF8String(Json::FastWriter().write(info));
}

/// Nothing when the script gives no verdict.
std::optional<Json::Value> runScript(const std::wstring& script, const ApplicationManager& product, const RunState& run)
{
    const auto hardware = HardwareUtils::FetchHardwareSummary(&run.cancelEvent());
    if (!hardware && run.isCancelled())
        throw JV::EException();
    if (!hardware) {
        kLog.warn(L"Failed to get hardware parameters from the machine, ignoring script execution, assuming system "
                  L"requirements are satisfied");
        return std::nullopt;
    }

    const std::wstring clientInfo = clientInfoJson(product);
    kLog.info(L"Client Info Json String to be passed to the script is : %s.", clientInfo);

    std::wstring result;
    if (!JSUtils::ExecuteScriptFunction(script, L"checkCompatibility", {clientInfo, *hardware}, result,
                                        {.cancel = &run.cancelEvent()})) {
        if (run.isCancelled())
            throw JV::EException();
        kLog.warn(L"Script execution for checking system requirements has failed. Assuming system requirements are "
                  L"satisfied");
        return std::nullopt;
    }
    kLog.info(L"Script execution for checking system requirements has succeeded with result: %s.", result);

    auto verdict = parseJsonText(toUTF8String(result)).root;
    if (!verdict)
        kLog.warn(L"Failed to parse the JSON result %s from script execution. Assuming system requirements are "
                  L"satisfied",
                  result);
    return verdict;
}

std::wstring describeFailure(const Json::Value& verdict)
{
    std::wstring description;
    for (const Json::Value& failure : jsonArray(verdict, "failingList")) {
        if (const std::wstring type = jsonMemberText(failure, "type"); !type.empty())
            kLog.error(L"System requirements check failed for category: %s", type);
        if (const std::wstring message = jsonMemberText(failure, "message"); !message.empty()) {
            description += concat(L"- ", message, L"<br>");
            kLog.error(L"System requirements check failed. Required/Missing configuration is: %s", message);
        }
    }

    if (jsonMemberText(verdict, "overrideMessage") == L"true") {
        description = jsonMemberText(verdict, "messageString");
        kLog.warn(L"System requirements check failed. Required/Missing (override) configuration is: %s", description);
    }
    return description;
}

std::wstring systemRequirementXml(const std::wstring& description, const ProductInfo& product)
{
    XMLParser document;
    document.initWithXMLString(L"<SystemRequirement/>");
    const XMLNode root = document.getRootNode();
    document.addChildToNode(L"FailingDescription", description, root);
    const XMLNode addresses = document.addChildToNode(L"LearnMoreUrl", L"", root);
    for (const wchar_t* stage : {L"Prod", L"Stage"})
        document.addChildToNode(stage, product.getProperty(concat(L"SystemRequirement.ExternalUrl.", stage)),
                                addresses);
    return document.getXMLStringOfNode(root).value_or(L"");
}

WindowsVersion toWindowsVersion(const std::wstring& text)
{
    const VersionParts parts = parseVersionParts(text);
    return {parts[0], parts[1], parts[2]};
}

} // namespace

void checkSystemRequirements(const ProductInfo& product, const RunState& run)
{
    const std::wstring& script = product.getProperty(L"SystemRequirement.CheckCompatibility.Content");
    if (script.empty() || !leavesScriptToLibrary(product.product().clientMode()))
        return;

    kLog.info(L"CheckCompatibility script has been specified.");
    const auto verdict = runScript(script, product.product(), run);
    if (!verdict)
        return;

    const std::wstring checkResult = jsonMemberText(*verdict, "checkResult");
    kLog.info(L"Script execution 'checkResult' is %s", checkResult);
    if (checkResult != L"fail")
        return;

    std::wstring report = systemRequirementXml(describeFailure(*verdict), product);
    kLog.fatal(L"System Requirements check has Failed");
    throw JV::CException(std::move(report), Status::RequirementsNotMet);
}

void checkOsVersion(const ProductInfo& product)
{
    if (product.osVersionRanges.empty())
        return;

    const WindowsVersion os = FelkoHelperUtils::getOSVersion();
    const auto holdsThisOs = [&](const OsVersionRange& range) {
        return toWindowsVersion(range.min) <= os && (range.max.empty() || os <= toWindowsVersion(range.max));
    };
    if (std::ranges::none_of(product.osVersionRanges, holdsThisOs)) {
        kLog.fatal(L"Sanity check for installation failed. Current OS version %s doesn't satisfy OS requirements.",
                   OSUtils::GetOSVersionStringFromOSVersion({os.major, os.minor, os.build}));
        throw JV::CException(Status::OsNotSupported);
    }
}

void checkClientVersion(const ProductInfo& product)
{
    const std::wstring& minimum = product.getProperty(L"MinimumSupportedClientVersion");
    if (parseVersionParts(Settings::kLibraryVersion) < parseVersionParts(minimum)) {
        kLog.fatal(L"Sanity check for installation failed, Current version of JV Client %s does not support this build "
                   L"with minimum supported version %s",
                   Settings::kLibraryVersion, minimum);
        throw JV::CException(Status::ClientTooOld);
    }
}
