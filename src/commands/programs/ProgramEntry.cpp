#include "commands/programs/ProgramEntry.h"

#include "commands/manifest/InstallProperties.h"
#include "core/xml/XMLParser.h"

namespace {

/// White space around an argument is the manifest's layout, but an argument of only blanks and tabs is what its author
/// wrote.
std::wstring argumentOf(const XMLNode& argument)
{
    std::wstring written = argument.textAsWritten();
    return written.find_first_not_of(L" \t") == written.npos ? written : argument.text();
}

} // namespace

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
        program.arguments.push_back(properties.expandString(argumentOf(argument)));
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
