#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
struct xml_node_struct;
} // namespace pugi

class XMLTree;
class XMLNode;

using XMLNodeList = std::vector<XMLNode>;

/// A handle to an element or a text, or to nothing. It keeps its document alive, and stays valid when the node is
/// taken out of the tree. Reading through a handle to nothing gives empty answers.
class XMLNode {
public:
    XMLNode() noexcept = default;

    explicit operator bool() const noexcept { return node_ != nullptr; }
    bool isElement() const noexcept;

    /// An element's tag name, "#text" or "#cdata-section".
    std::wstring name() const;

    /// The decoded character data of the node and of all below it, without outer white space.
    std::wstring text() const;
    /// The same with all of its white space, for the few values in which white space alone means something.
    std::wstring textAsWritten() const;

    std::optional<std::wstring> attribute(const wchar_t* name) const;

    /// The first child element of that name.
    XMLNode child(const wchar_t* name) const;

    /// Elements and texts that are not blank. Comments are dropped when a document is read.
    XMLNodeList children() const;
    XMLNodeList childElements() const;

private:
    friend class XMLParser;

    XMLNode(std::shared_ptr<XMLTree> document, const pugi::xml_node& node) noexcept;
    pugi::xml_node dom() const noexcept;

    std::shared_ptr<XMLTree> document_;
    pugi::xml_node_struct* node_ = nullptr;
};
