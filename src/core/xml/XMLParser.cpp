/*
 * Loads an XML document into a shared tree and runs queries, edits and output on it. A public
 * operation usually checks the node and the document first, then does its work inside `attempt`,
 * which turns an exception into a log entry and an empty answer. Loading has to succeed before
 * queries give results. Nodes handed out share ownership of their tree, so after a second load the
 * old ones still work on the old tree, and deleting a node goes by the node's own document.
 */
#include "core/xml/XMLParser.h"

#include "core/FileIO.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "core/xml/XMLTree.h"

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"XMLParser"};

constexpr const wchar_t* kNodeIsNull = L"Node is null.";
constexpr const wchar_t* kArgumentIsNull = L"node is null!";

// An attribute match has no node of its own to read, so its value is trimmed here; a node match
// gets the joined text of all below it.
std::wstring textOf(const pugi::xpath_node& match)
{
    return match.attribute() ? std::wstring(trim(match.attribute().value())) : XMLTree::textOf(match.node());
}

void addNamedText(PropertyMap& map, const XMLNode& node)
{
    if (std::wstring text = node.text(); !text.empty())
        map.try_emplace(node.name(), std::move(text));
}

} // namespace

XMLParser::XMLParser(yova::AbstractLogger* logger) noexcept : logger_(logger), log_(kLog.through(logger)) {}

// The result type is that of the operation, and its default value is the answer after an
// exception: false, an empty optional, a null pointer or an empty list. An XMLRefusal is logged at
// `refusalLevel`, anything else as a warning. A failure that the operation returns without an
// exception is not logged here.
template <typename Operation>
auto XMLParser::attempt(const wchar_t* name, Operation operation, LogLevel refusalLevel) const noexcept
    -> decltype(operation())
{
    try {
        return operation();
    } catch (const XMLRefusal&) {
        log_.log(refusalLevel, L"Caught exception in ... %s. com error:%x  system error:%d", name, E_FAIL,
                 GetLastError());
    } catch (...) {
        log_.warn(L"Caught exception in ... %s. error:%d", name, GetLastError());
    }
    return {};
}

bool XMLParser::hasDocument(const wchar_t* operation) const noexcept
{
    if (!document_)
        log_.debug(L"%s ... XMLParser not Initialized ...", operation);
    return document_ != nullptr;
}

bool XMLParser::canUse(const XMLNode& node, const wchar_t* operation, const wchar_t* nullMessage) const noexcept
{
    if (!node)
        log_.debug(L"%s ... %s", operation, nullMessage);
    return node && hasDocument(operation);
}

bool XMLParser::initWithXMLString(std::wstring_view text) noexcept
{
    auto document = attempt(L"initWithXMLString", [&] { return XMLTree::parseText(text); });
    if (!document)
        return false;
    // Replaced only after the parse has succeeded, which is what keeps the previous document after
    // a failure. Nodes of the old tree hold it by themselves.
    document_ = std::move(document);
    return true;
}

bool XMLParser::initWithXMLPath(const std::wstring& path) noexcept
{
    auto document = attempt(L"initWithXMLPath", [&] {
        // A file that cannot be read and one that is not acceptable XML both end as a null pointer
        // without an exception, so the warning below covers both.
        const auto bytes = readAll(openForReading(path));
        return bytes ? XMLTree::parseFileContent(*bytes) : nullptr;
    });
    if (!document) {
        log_.warn(L"Failed to load xml %s. system error:%d", path, GetLastError());
        return false;
    }
    document_ = std::move(document);
    return true;
}

bool XMLParser::nodeExistsXQuery(const std::wstring& query) const noexcept
{
    return document_ && attempt(L"nodeExistsXQuery", [&] { return !document_->select(query).empty(); });
}

std::optional<std::wstring> XMLParser::stringValueForXQuery(const std::wstring& query) const noexcept
{
    if (!hasDocument(L"stringValueForXQuery"))
        return std::nullopt;
    // A match without text gives an empty string, while no match gives no value. A query that is
    // not valid XPath is logged at debug level only.
    const auto firstText = [&] {
        const auto matches = document_->select(query);
        return matches.empty() ? std::nullopt : std::optional(textOf(matches.front()));
    };
    return attempt(L"stringValueForXQuery", firstText, LogLevel::Debug);
}

bool XMLParser::stringValueForXQuery(const std::wstring& query, std::wstring& text) const noexcept
{
    auto found = stringValueForXQuery(query);
    if (found)
        text = std::move(*found);
    return found.has_value();
}

std::optional<std::vector<std::wstring>> XMLParser::stringValueListForXQuery(const std::wstring& query) const noexcept
{
    if (!document_) {
        log_.error(L"xmldoc not initialized");
        return std::nullopt;
    }
    return attempt(L"stringValueListForXQuery", [&] {
        std::vector<std::wstring> texts;
        for (const pugi::xpath_node& match : document_->select(query))
            texts.push_back(textOf(match));
        if (texts.empty())
            log_.trace(L"stringValueListForXQuery does not exists");
        return std::optional(std::move(texts));
    });
}

XMLNode XMLParser::getNodeForXQuery(const std::wstring& query) const noexcept
{
    if (!hasDocument(L"getNodeForXQuery"))
        return {};
    return attempt(L"getNodeForXQuery", [&] {
        const auto matches = document_->select(query);
        // For an attribute match `node()` is null, so it ends as an empty handle, just like no
        // match or a first match that is not an element. Later matches are not tried.
        const XMLNode first(document_, matches.empty() ? pugi::xml_node() : matches.front().node());
        return first.isElement() ? first : XMLNode();
    });
}

XMLNodeList XMLParser::getNodeListForXQuery(const std::wstring& query) const noexcept
{
    if (!hasDocument(L"getNodeListForXQuery"))
        return {};
    return attempt(L"getNodeListForXQuery", [&] {
        XMLNodeList nodes;
        // An attribute match adds an empty handle, so positions in the list stay in step with the
        // matches.
        for (const pugi::xpath_node& match : document_->select(query))
            nodes.push_back({document_, match.node()});
        return nodes;
    });
}

XMLNode XMLParser::getNodeAtIndexFromNodeList(const XMLNodeList& nodes, int index) const noexcept
{
    if (nodes.empty()) {
        log_.debug(L"getNodeAtIndexFromNodeList ... NodeList is null.");
        return {};
    }
    if (!hasDocument(L"getNodeAtIndexFromNodeList") || index < 0 || index >= std::ssize(nodes))
        return {};
    return nodes[index].isElement() ? nodes[index] : XMLNode();
}

bool XMLParser::setValueForXQuery(const std::wstring& query, const std::wstring& value) noexcept
{
    if (!document_) {
        log_.debug(L" setValueForXQuery... XMLParser not Initialized ...:%d", GetLastError());
        return false;
    }
    return attempt(L"setValueForXQuery", [&] {
        const auto matches = document_->select(query);
        if (matches.empty()) {
            log_.debug(L" setValueForXQuery... Node does not exists");
            return false;
        }
        // Attributes take the value directly. For a node, `setText` throws on failure, so reaching
        // the last line means that the content was replaced.
        if (pugi::xml_attribute attribute = matches.front().attribute())
            return attribute.set_value(value.c_str());
        document_->setText(matches.front().node(), value);
        return true;
    });
}

XMLNode XMLParser::getRootNode() const noexcept
{
    return hasDocument(L"getRootNode") ? XMLNode(document_, document_->root()) : XMLNode();
}

XMLNodeList XMLParser::getChildNodeList(const XMLNode& node) const noexcept
{
    return document_ ? attempt(L"getChildNodeList", [&] { return node.children(); }) : XMLNodeList();
}

std::wstring XMLParser::getNodeName(const XMLNode& node) const noexcept
{
    if (!canUse(node, L"getNodeName", kNodeIsNull))
        return {};
    return attempt(L"getNodeName", [&] { return node.name(); });
}

PropertyMap XMLParser::getAttrsMapOfNode(const XMLNode& node) const noexcept
{
    if (!canUse(node, L"getAttrsMapOfNode", kNodeIsNull))
        return {};
    return attempt(L"getAttrsMapOfNode", [&] {
        if (!node.isElement())
            throw XMLRefusal();
        PropertyMap attributes;
        for (const pugi::xml_attribute& attribute : node.dom().attributes())
            attributes.try_emplace(attribute.name(), attribute.value());
        return attributes;
    });
}

PropertyMap XMLParser::getMapFromNode(const XMLNode& node) const noexcept
{
    if (!canUse(node, L"getMapFromNode", kNodeIsNull))
        return {};
    return attempt(L"getMapFromNode", [&] {
        PropertyMap map;
        // Children b with text 1, b with text 2 and an empty c give a map that holds just b with
        // 1.
        for (const XMLNode& child : node.children())
            addNamedText(map, child);
        return map;
    });
}

PropertyMap XMLParser::getMapOfNode(const XMLNode& node) const noexcept
{
    if (!canUse(node, L"getMapOfNode", kNodeIsNull))
        return {};
    return attempt(L"getMapOfNode", [&] {
        PropertyMap map;
        addNamedText(map, node);
        return map;
    });
}

XMLNode XMLParser::createNodeWithNameAndValue(const std::wstring& name, const std::wstring& value) noexcept
{
    if (!hasDocument(L"createNodeWithNameAndValue"))
        return {};
    return attempt(L"createNodeWithNameAndValue",
                   [&] { return XMLNode(document_, document_->createDetached(name, value)); });
}

bool XMLParser::addChildToNode(const XMLNode& child, const XMLNode& parent) noexcept
{
    // Passing the null child on makes one check serve both arguments: the parent is examined only
    // when there is a child.
    if (!canUse(child ? parent : child, L"addChildToNode", L"newNode or node is null!"))
        return false;
    return attempt(L"addChildToNode", [&] {
        // pugixml moves nodes only within one document. A foreign child is copied instead, so the
        // caller's handle goes on pointing to the original, which stays where it was. A move into
        // the node itself or below it is refused.
        const bool isForeign = child.document_ != parent.document_;
        if (!(isForeign ? parent.dom().append_copy(child.dom()) : parent.dom().append_move(child.dom())))
            throw XMLRefusal();
        return true;
    });
}

XMLNode XMLParser::addChildToNode(const std::wstring& name, const std::wstring& value, const XMLNode& parent) noexcept
{
    if (!canUse(parent, L"addChildToNode", kArgumentIsNull))
        return {};
    // Created in the parent's own document, which need not be the parser's current one. Both then
    // share a document, so the call below moves the new element, and the returned handle is the
    // one in the tree. If the move fails, the element stays detached.
    const XMLNode child = attempt(
        L"addChildToNode", [&] { return XMLNode(parent.document_, parent.document_->createDetached(name, value)); });
    return child && addChildToNode(child, parent) ? child : XMLNode();
}

bool XMLParser::addAttributeToNode(const XMLNode& element, const std::wstring& name, const std::wstring& value) noexcept
{
    if (!document_ || !element) {
        log_.error(L"xmldoc not initialized");
        return false;
    }
    try {
        XMLTree::setAttribute(element.dom(), name, value);
        return true;
    } catch (const XMLRefusal&) {
        log_.error(L"Error Occured. com error:%x system error:%d\n", E_FAIL, GetLastError());
        return false;
    }
}

bool XMLParser::deleteNode(const XMLNode& node) noexcept
{
    if (!node) {
        log_.debug(L"Error in deleteNode node is null!");
        return false;
    }
    // The node is set aside in its own document, not destroyed, so handles to it stay usable.
    // Deleting it a second time answers false.
    return hasDocument(L"deleteNode") && attempt(L"deleteNode", [&] { return node.document_->detach(node.dom()); });
}

std::optional<std::wstring> XMLParser::getXMLStringOfNode(const XMLNode& node) const noexcept
{
    if (!canUse(node, L"getXMLStringOfNode", kNodeIsNull))
        return std::nullopt;
    return attempt(L"getXMLStringOfNode", [&] { return std::optional(XMLTree::xmlOf(node.dom())); });
}

std::optional<std::string> XMLParser::getNodeXMLStringUTF8(const XMLNode& node) const noexcept
{
    const auto xml = canUse(node, L"getNodeXMLString", kArgumentIsNull) ? getXMLStringOfNode(node) : std::nullopt;
    return xml ? StringUtils::NativeToUTF8(*xml, logger_) : std::nullopt;
}

std::optional<std::wstring> XMLParser::getNodeXMLString(const XMLNode& node) const noexcept
{
    // Blank text is left out of `children()`, so for an element that holds white space and then b
    // the answer is the XML of b.
    const XMLNodeList children = canUse(node, L"getNodeXMLString", kArgumentIsNull) ? node.children() : XMLNodeList();
    if (children.empty())
        return std::nullopt;
    return attempt(L"getNodeXMLString", [&] { return std::optional(XMLTree::xmlOf(children.front().dom())); });
}

std::optional<std::wstring> XMLParser::getXMLString() const noexcept
{
    if (!hasDocument(L"getXMLString"))
        return std::nullopt;
    return attempt(L"getXMLString", [&] { return std::optional(document_->xml()); });
}

bool XMLParser::writeXMLToFile(const std::wstring& path) const noexcept
{
    // Testing the document here keeps `getXMLString` from adding its own log entry. The text is
    // converted before the file is created, so a failed conversion does not touch an existing
    // file.
    const auto xml = document_ ? getXMLString() : std::nullopt;
    const auto bytes = xml ? StringUtils::NativeToUTF8(*xml, logger_) : std::nullopt;
    if (bytes) {
        const UniqueFile file = createForWriting(path);
        if (file && writeAll(file, *bytes))
            return true;
    }
    log_.error(L"Caught exception while writing xml data to a file at path :%ls", path);
    return false;
}

std::wstring escapeXML(std::wstring_view text)
{
    constexpr std::pair<std::wstring_view, std::wstring_view> kEscapes[] = {
        {L"&", L"&amp;"}, {L"<", L"&lt;"}, {L">", L"&gt;"}, {L"\"", L"&quot;"}, {L"'", L"&apos;"},
    };
    std::wstring escaped(text);
    // The ampersand must come first. "<" becomes "&lt;"; if ampersands were replaced afterwards,
    // that would turn into "&amp;lt;".
    for (const auto& [character, reference] : kEscapes)
        escaped = replaceAll(escaped, character, reference);
    return escaped;
}
