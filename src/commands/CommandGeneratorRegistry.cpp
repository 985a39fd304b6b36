#include "commands/CommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/manifest/InstallProperties.h"
#include "commands/registry/RegistryCommandGenerator.h"
#include "commands/registry/RegistryKeyCommands.h"
#include "commands/registry/RegistryValueCommands.h"

namespace {

std::wstring readValue(const XMLNode& element, const std::wstring& language)
{
    const XMLNode translations = element.child(L"LocalizedValue");
    if (!translations.child(L"Language"))
        return childText(element, L"Value");

    std::wstring value = localizedText(translations, language);
    if (value.empty())
        kGeneratorLog.warn(L"RegistryLocalize: Localized registry value not found for locale '%s'", language);
    return value;
}

RegistryEntry readRegistryElement(const XMLNode& element, const std::wstring& language)
{
    return {
        .path = childText(element, L"Path"),
        .name = childText(element, L"Name"),
        .data = {childText(element, L"Type"), readValue(element, language)},
        .keyFlags = static_cast<CommandFlags>(toNumber(childText(element, L"Flag"))),
        .isPermanent = attributeFlag(element, L"isPermanent"),
        .isRecursiveDelete = attributeFlag(element, L"isRecursiveDelete"),
        .isUserPreferences = attributeFlag(element, L"isUserPreferences"),
    };
}

} // namespace

CommandResult CommandGenerator::generateRegistry(const XMLNode& element)
{
    kGeneratorLog.debug(L"Generating Registry commands");
    const RegistryEntry entry = readRegistryElement(element, properties_.getInstallLanguage());
    if (entry.path.empty()) {
        kGeneratorLog.warn(L"Both key and root for the registry are mandatory. Please give");
        return CommandResult::BadArgument;
    }

    const CommandResult result = RegistryCommandGenerator(properties_).addEntry(entry, commands_);
    if (failed(result))
        kGeneratorLog.warn(L"Error in getting registry commands. Error code: %d", result);
    return result;
}

CommandResult CommandGenerator::generateDeleteRegistryKey(const XMLNode& element)
{
    return generateRegistryDelete(element, RegistryItem::Key);
}

CommandResult CommandGenerator::generateDeleteRegistryValue(const XMLNode& element)
{
    return generateRegistryDelete(element, RegistryItem::Value);
}

CommandResult CommandGenerator::generateRegistryDelete(const XMLNode& element, RegistryItem item)
{
    kGeneratorLog.debug(L"Generating Registry commands");
    const auto key = parseRegistryKey(attributeText(element, L"Path"), is64_, kGeneratorLog,
                                      L"Invalid registry root is specified. ");
    if (!key)
        return CommandResult::BadArgument;

    const CommandFlags keyFlags =
        flags_ | flagIf(attributeFlag(element, L"isRecursiveDelete"), CommandFlags::RecursiveDelete);
    if (attributeFlag(element, L"isUserPreferences") && keepsUserPreferences(properties_)) {
        kGeneratorLog.trace(
            L"Skipping Delete for User Pref Registry as Deleting User Preferences is set to false by client");
    } else if (item == RegistryItem::Value) {
        append<JV::DeleteRegistryValueCommand>(commands_, *key,
                                               properties_.expandString(attributeText(element, L"Name")));
    } else if (isUninstalling(properties_)) {
        // A stored manifest has its records in the install's order: each key before the values that fill it.
        deletions_.addKey(*key, keyFlags);
    } else {
        append<JV::DeleteRegistryKeyCommand>(commands_, *key, keyFlags);
    }
    return CommandResult::Success;
}
