#pragma once

#include "core/JVProperty.h"
#include "core/log/LogChannel.h"
#include "core/xml/XMLNode.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One XML document: loaded from a text or a file, queried with XPath, edited, and written again.
///
/// No operation throws: each logs why it failed and answers false, nothing or an empty result. Documents must be
/// well-formed and self-contained. A parser and its nodes belong to one thread at a time.
class XMLParser {
public:
    explicit XMLParser(yova::AbstractLogger* logger = nullptr) noexcept;
    XMLParser(XMLParser&&) noexcept = default;
    XMLParser& operator=(XMLParser&&) noexcept = default;

    /// A failed load keeps the previous document.
    bool initWithXMLString(std::wstring_view text) noexcept;
    bool initWithXMLPath(const std::wstring& path) noexcept;

    bool nodeExistsXQuery(const std::wstring& query) const noexcept;

    /// The text of the first match. The second form leaves `text` alone when there is none.
    std::optional<std::wstring> stringValueForXQuery(const std::wstring& query) const noexcept;
    bool stringValueForXQuery(const std::wstring& query, std::wstring& text) const noexcept;

    /// The texts of all matches. No match is an empty list, not a failure.
    std::optional<std::vector<std::wstring>> stringValueListForXQuery(const std::wstring& query) const noexcept;

    /// The first match, if that is an element.
    XMLNode getNodeForXQuery(const std::wstring& query) const noexcept;
    XMLNodeList getNodeListForXQuery(const std::wstring& query) const noexcept;
    XMLNode getNodeAtIndexFromNodeList(const XMLNodeList& nodes, int index) const noexcept;

    /// Replaces all the content of the first match.
    bool setValueForXQuery(const std::wstring& query, const std::wstring& value) noexcept;

    XMLNode getRootNode() const noexcept;
    XMLNodeList getChildNodeList(const XMLNode& node) const noexcept;
    std::wstring getNodeName(const XMLNode& node) const noexcept;

    PropertyMap getAttrsMapOfNode(const XMLNode& node) const noexcept;

    /// Name and text of each child, or of the node itself. Empty texts are left out; of equal names the first stays.
    PropertyMap getMapFromNode(const XMLNode& node) const noexcept;
    PropertyMap getMapOfNode(const XMLNode& node) const noexcept;

    /// The element is no part of the tree until it is added to a parent.
    XMLNode createNodeWithNameAndValue(const std::wstring& name, const std::wstring& value) noexcept;

    /// A node of this document is moved; one of another document is copied.
    bool addChildToNode(const XMLNode& child, const XMLNode& parent) noexcept;
    XMLNode addChildToNode(const std::wstring& name, const std::wstring& value, const XMLNode& parent) noexcept;
    bool addAttributeToNode(const XMLNode& element, const std::wstring& name, const std::wstring& value) noexcept;
    bool deleteNode(const XMLNode& node) noexcept;

    /// The XML of the node, with all its content.
    std::optional<std::wstring> getXMLStringOfNode(const XMLNode& node) const noexcept;
    std::optional<std::string> getNodeXMLStringUTF8(const XMLNode& node) const noexcept;

    /// The XML of the node's first child: for a text, that text with its escapes.
    std::optional<std::wstring> getNodeXMLString(const XMLNode& node) const noexcept;

    std::optional<std::wstring> getXMLString() const noexcept;

    /// Creates or replaces the file, in UTF-8.
    bool writeXMLToFile(const std::wstring& path) const noexcept;

private:
    template <typename Operation>
    auto attempt(const wchar_t* name, Operation operation, LogLevel refusalLevel = LogLevel::Warn) const noexcept
        -> decltype(operation());

    bool hasDocument(const wchar_t* operation) const noexcept;
    bool canUse(const XMLNode& node, const wchar_t* operation, const wchar_t* nullMessage) const noexcept;

    yova::AbstractLogger* logger_;
    LogChannel log_;
    std::shared_ptr<XMLTree> document_;
};

/// The text as it must stand between tags or within an attribute's quotes.
std::wstring escapeXML(std::wstring_view text);
