#include "commands/CommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/manifest/InstallProperties.h"
#include "commands/programs/AddUWPAppxCommand.h"
#include "commands/programs/RunProgramCommand.h"
#include "commands/programs/ThirdPartyInstallers.h"

CommandResult CommandGenerator::generateRunProgram(const XMLNode& element)
{
    const XMLNodeList children = element.childElements();
    if (children.empty())
        return CommandResult::Success;

    const auto program = readRunProgramElement(children[0], properties_);
    if (!program)
        return CommandResult::BadArgument;

    if (program->isThirdParty && skipsThirdParty(properties_)) {
        kGeneratorLog.info(L"Skipping run program command for third party installer '%s'", program->path);
        const CommandResult result = preserveThirdPartyInstaller(*program, properties_);
        if (failed(result))
            kGeneratorLog.warn(L"Unable to preserve third party installer '%s'.", program->path);
        return result;
    }

    // The uninstall program is the second child, or the only one when nothing is to run now.
    const std::size_t uninstallIndex = children.size() == 1 && program->path.empty() ? 0 : 1;
    std::wstring uninstallXml;
    if (uninstallIndex < children.size())
        uninstallXml = manifest_.getXMLStringOfNode(children[uninstallIndex]).value_or(L"");
    append<JV::RunProgramCommand>(commands_, *program, uninstallXml);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateUninstallCommand(const XMLNode& element)
{
    const auto program = readRunProgramElement(element, properties_);
    if (!program)
        return CommandResult::BadArgument;
    if (!program->isThirdParty || !skipsThirdParty(properties_))
        append<JV::RunProgramCommand>(commands_, *program);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateAddUWPAppx(const XMLNode& element)
{
    XMLParser package;
    if (!package.initWithXMLString(manifest_.getXMLStringOfNode(element).value_or(L"")))
        return CommandResult::BadArgument;

    const XMLNode root = package.getRootNode();
    if (const XMLNode path = root.child(L"Path"))
        package.setValueForXQuery(L"/AddUWPAppx/Path", properties_.expandString(path.text()));
    for (const XMLNode& dependency : childrenNamed(root.child(L"UWPDependencies"), L"UWPDependency")) {
        if (const XMLNode path = dependency.child(L"Path")) {
            package.addChildToNode(L"Path", properties_.expandString(path.text()), dependency);
            package.deleteNode(path);
        }
    }

    append<JV::AddUWPAppxCommand>(commands_, isTrue(properties_.getProperty(L"IsEnterpriseMode")),
                                  package.getXMLString().value_or(L""));
    return CommandResult::Success;
}
