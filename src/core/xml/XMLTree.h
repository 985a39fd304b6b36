#pragma once

#include <pugixml.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// What a strict DOM would refuse: a bad name, an impossible edit, a malformed query.
class XMLRefusal : public std::exception {};

/// The document behind XMLParser and XMLNode; private to this folder.
/// It adds to pugixml what that lacks: strictness, and nodes that belong to a document without being in its tree.
/// Nothing here recurses, since the depth of a document is its author's choice.
class XMLTree {
public:
    /// Null unless the input is a well-formed document.
    static std::shared_ptr<XMLTree> parseText(std::wstring_view text);
    static std::shared_ptr<XMLTree> parseFileContent(std::string_view bytes);

    /// A text of only white space, which stays in the tree only as all that its element holds. Every view of the
    /// tree passes over it, except the text as written.
    static bool isBlankText(const pugi::xml_node& node);

    /// The decoded character data of the node and of all below it, without outer white space.
    static std::wstring textOf(const pugi::xml_node& node);
    /// The same with all of its white space.
    static std::wstring textAsWrittenOf(const pugi::xml_node& node);
    static std::wstring xmlOf(const pugi::xml_node& node);
    static void setAttribute(pugi::xml_node element, const std::wstring& name, const std::wstring& value);

    pugi::xml_node root() const;
    std::wstring xml() const;

    /// In document order.
    std::vector<pugi::xpath_node> select(const std::wstring& query) const;

    pugi::xml_node createDetached(const std::wstring& name, const std::wstring& text);
    void setText(pugi::xml_node node, const std::wstring& text);

    /// False when the node has no parent.
    bool detach(const pugi::xml_node& node);

private:
    static std::shared_ptr<XMLTree> parse(const void* data, std::size_t size, pugi::xml_encoding encoding);

    pugi::xml_node limbo();
    bool isInTree(pugi::xml_node node) const;

    pugi::xml_document document_;

    /// The parent of all detached nodes: the document's last child, hidden from every query and every text.
    pugi::xml_node limbo_;
};
