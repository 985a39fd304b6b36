#include "catalogue/coexistence/TovuPayload.h"

#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/TempFiles.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/system/OSUtils.h"

namespace FelkoHelperUtils {
namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

constexpr FileUtils::DeleteOptions kWithContents{.recursive = true, .clearReadOnly = true};

bool writeRemovalRequest(const std::wstring& path, const std::wstring& payloadCode)
{
    XMLParser xml;
    xml.initWithXMLString(L"<Deployment/>");
    const XMLNode properties = xml.addChildToNode(L"Properties", L"", xml.getRootNode());
    const XMLNode payloads = xml.addChildToNode(L"Payloads", L"", xml.getRootNode());
    const XMLNode property = xml.addChildToNode(L"Property", payloadCode, properties);
    const XMLNode payload = xml.addChildToNode(L"Payload", L"", payloads);
    const bool built = xml.addAttributeToNode(property, L"name", L"mediaSignature") &&
                       xml.addAttributeToNode(payload, L"zervaCode", payloadCode) &&
                       xml.addChildToNode(L"Action", L"remove", payload);

    const std::optional<std::wstring> text = xml.getXMLString();
    return built && text && FileUtils::CreateFileWithContentAtPath(path, *text);
}

} // namespace

bool uninstallTovuPayload(const std::wstring& payloadCode)
{
    const std::optional<std::wstring> engineFolder = OSUtils::GetFolderPathById(FolderId::FrameworkSupport);
    const std::wstring setup = FileUtils::JoinPath(engineFolder.value_or(L""), L"Harnow\\Setup.exe");

    const std::optional<std::wstring> made = makeTempWorkFolder();
    const std::wstring workFolder = made.value_or(L"");
    const ScopeExit removeWorkFolder([&] {
        if (made && FileUtils::DeleteDirectory(workFolder, kWithContents))
            removeDriveTempFolderAbove(workFolder);
    });

    const std::wstring request = FileUtils::JoinPath(workFolder, L"deploy.xml");
    const std::wstring analytics = FileUtils::JoinPath(workFolder, L"analytics.txt");
    const ProcessUtils::Arguments arguments{L"--deploymentFile=" + request, L"--mode=silent",
                                            L"--analyticsFilePath=" + analytics};

    // Without its folder the path would name whatever lies in the current one, and we may be elevated.
    const bool isReady = engineFolder && made && writeRemovalRequest(request, payloadCode);
    const LaunchResult launch =
        isReady ? ProcessUtils::LaunchProcess(setup, arguments, {.wait = true}) : LaunchResult{ERROR_NOT_READY};
    if (!launch) {
        kLog.warn(L"Failed to launch process at path: %s.", setup);
        return false;
    }
    if (launch.exitCode != 0) {
        kLog.warn(L"DE Setup Failed. Return Code: %d", launch.exitCode);
        kLog.debug(L"Analytics Data: %s", FileUtils::ReadFileContent(analytics).value_or(L""));
        return false;
    }
    return true;
}

} // namespace FelkoHelperUtils
