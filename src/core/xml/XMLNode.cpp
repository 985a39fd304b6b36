/*
 * Answers questions about one node by wrapping the stored raw pointer in a pugixml handle for each
 * call. Text goes through XMLTree, so that the rules for white space live in one place. Nodes made
 * here for children share the parent's document pointer, which keeps the tree alive as long as a
 * handle remains.
 */
#include "core/xml/XMLNode.h"

#include "core/xml/XMLTree.h"

XMLNode::XMLNode(std::shared_ptr<XMLTree> document, const pugi::xml_node& node) noexcept
    : document_(std::move(document)), node_(node.internal_object())
{
}

pugi::xml_node XMLNode::dom() const noexcept
{
    return pugi::xml_node(node_);
}

bool XMLNode::isElement() const noexcept
{
    return dom().type() == pugi::node_element;
}

std::wstring XMLNode::name() const
{
    switch (dom().type()) {
    case pugi::node_pcdata:
        return L"#text";
    case pugi::node_cdata:
        return L"#cdata-section";
    default:
        return dom().name();
    }
}

std::wstring XMLNode::text() const
{
    return XMLTree::textOf(dom());
}

std::wstring XMLNode::textAsWritten() const
{
    return XMLTree::textAsWrittenOf(dom());
}

std::optional<std::wstring> XMLNode::attribute(const wchar_t* name) const
{
    if (const pugi::xml_attribute found = dom().attribute(name))
        return found.value();
    return std::nullopt;
}

XMLNode XMLNode::child(const wchar_t* name) const
{
    return {document_, dom().child(name)};
}

XMLNodeList XMLNode::children() const
{
    XMLNodeList nodes;
    for (const pugi::xml_node& node : dom().children()) {
        // A blank CDATA section is kept, because only plain text counts as blank.
        if (!XMLTree::isBlankText(node))
            nodes.push_back({document_, node});
    }
    return nodes;
}

XMLNodeList XMLNode::childElements() const
{
    XMLNodeList nodes = children();
    std::erase_if(nodes, [](const XMLNode& node) { return !node.isElement(); });
    return nodes;
}
