#include "commands/programs/ProgramEntry.h"

#include "commands/manifest/InstallProperties.h"
#include "core/xml/XMLParser.h"

std::optional<ProgramEntry> readRunProgramElement(const XMLNode& element, const JVProperty& properties)
{
    if (element.name() == L"UninstallCommand" && !isUninstalling(properties))
        return ProgramEntry{};

    const std::wstring path = childText(element, L"Path");
    if (path.empty())
        return std::nullopt;

    ProgramEntry program{
        .path = properties.expandString(path),
        .runInUserMode = attributeFlag(element, L"runInUserMode"),
        .isThirdParty = attributeFlag(element, L"isThirdParty"),
    };
    for (const XMLNode& argument : childrenNamed(element.child(L"Arguments"), L"Argument"))
        program.arguments.push_back(properties.expandString(argument.text()));
    for (const XMLNode& code : childrenNamed(element.child(L"SuccessExitCodes"), L"ExitCode"))
        program.successExitCodes.insert(toNumber(code.text()));
    return program;
}

std::optional<ProgramEntry> readRunProgramElement(std::wstring_view xml, const JVProperty& properties)
{
    XMLParser document;
    if (!document.initWithXMLString(xml))
        return std::nullopt;
    return readRunProgramElement(document.getRootNode(), properties);
}
