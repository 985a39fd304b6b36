#include "catalogue/conflicts/ConflictingProcessInfo.h"

#include "core/xml/XMLParser.h"

namespace {

struct Field {
    const wchar_t* name;
    std::wstring ConflictingProcessInfo::*text;
};

constexpr Field kAttributes[] = {
    {L"headless", &ConflictingProcessInfo::headless},
    {L"forceKillAllowed", &ConflictingProcessInfo::forceKillAllowed},
    {L"zervaOwned", &ConflictingProcessInfo::zervaOwned},
};

constexpr Field kElements[] = {
    {L"RegularExpression", &ConflictingProcessInfo::RegularExpression},
    {L"ProcessDisplayName", &ConflictingProcessInfo::ProcessDisplayName},
    {L"RelativePath", &ConflictingProcessInfo::RelativePath},
    {L"ParentRegularExpression", &ConflictingProcessInfo::ParentRegularExpression},
    {L"ParentDisplayName", &ConflictingProcessInfo::ParentDisplayName},
};

} // namespace

std::optional<std::vector<ConflictingProcessInfo>> readConflictingProcessXml(std::wstring_view xml)
{
    XMLParser parser;
    if (!parser.initWithXMLString(xml))
        return std::nullopt;

    std::vector<ConflictingProcessInfo> records;
    for (const XMLNode& node : parser.getNodeListForXQuery(L"/ConflictingProcesses/ConflictingProcess")) {
        ConflictingProcessInfo& record = records.emplace_back();
        for (const auto& [name, text] : kAttributes)
            record.*text = node.attribute(name).value_or(L"");
        for (const auto& [name, text] : kElements)
            record.*text = node.child(name).text();
    }
    return records;
}

std::wstring writeConflictingProcessXml(const std::vector<ConflictingProcessInfo>& records)
{
    XMLParser parser;
    parser.initWithXMLString(L"<ConflictingProcesses/>");
    for (const ConflictingProcessInfo& record : records) {
        const XMLNode node = parser.addChildToNode(L"ConflictingProcess", L"", parser.getRootNode());
        for (const auto& [name, text] : kAttributes)
            parser.addAttributeToNode(node, name, record.*text);
        for (const auto& [name, text] : kElements) {
            if (!(record.*text).empty() || text == &ConflictingProcessInfo::RegularExpression)
                parser.addChildToNode(name, record.*text, node);
        }
    }
    return parser.getXMLString().value_or(L"");
}
