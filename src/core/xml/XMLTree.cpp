/*
 * Parses XML strictly on top of pugixml and keeps detached nodes inside the same document. Parsing
 * loads the buffer, checks the top level, then decodes references and refuses duplicate
 * attributes; a tree that fails a step is dropped. Later edits signal failure by throwing
 * XMLRefusal. Nodes taken out of the tree, and new ones not yet added, hang under a hidden
 * element, `limbo_`, so that pointers to them stay valid; root, output and queries have to leave
 * that element out.
 */
#include "core/xml/XMLTree.h"

#include "core/Win32.h"
#include "core/text/Strings.h"

#include <algorithm>
#include <set>

namespace {

/// References are decoded here and not by pugixml, which lets a stray "&" pass. Parsing as a fragment keeps text
/// outside the root in the tree, where it can be refused. White space that is all an element holds is kept for the
/// few values that mean it; only the text as written sees it.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment |
                                   pugi::parse_declaration | pugi::parse_ws_pcdata_single;

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

void require(bool condition)
{
    if (!condition)
        throw XMLRefusal();
}

// Every unit from U+00C0 up counts as a name start, apart from the multiplication and division
// signs, so both halves of a surrogate pair pass.
bool isNameStart(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' ||
           (c >= L'\u00C0' && c != L'\u00D7' && c != L'\u00F7');
}

bool isValidName(std::wstring_view name)
{
    const auto isNamePart = [](wchar_t c) { return isNameStart(c) || contains(L"0123456789-.\u00B7", {&c, 1}); };
    return !name.empty() && isNameStart(name.front()) && std::ranges::all_of(name, isNamePart);
}

std::wstring decodeCharacter(std::wstring_view digits, int base)
{
    const std::wstring_view allowed = base == 16 ? L"0123456789abcdefABCDEF" : L"0123456789";
    // Checked by hand because wcstoul would also take white space, a sign or a second "0x". A
    // number too large for it comes back as its maximum and fails the next test.
    require(!digits.empty() && digits.find_first_not_of(allowed) == digits.npos);

    const unsigned long code = std::wcstoul(std::wstring(digits).c_str(), nullptr, base);
    require(code != 0 && code <= kLastCodePoint);
    if (code < kFirstSupplementary)
        return {static_cast<wchar_t>(code)};
    // U+1F600 leaves the offset 0xF600: its upper ten bits, 0x3D, give 0xD83D, and its lower ten,
    // 0x200, give 0xDE00.
    const unsigned long offset = code - kFirstSupplementary;
    return {static_cast<wchar_t>(HIGH_SURROGATE_START + (offset >> 10)),
            static_cast<wchar_t>(LOW_SURROGATE_START + (offset & 0x3FF))};
}

std::wstring decodeReference(std::wstring_view name)
{
    constexpr std::pair<std::wstring_view, wchar_t> kEntities[] = {
        {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''},
    };
    for (const auto& [entity, character] : kEntities) {
        if (name == entity)
            return {character};
    }
    require(name.starts_with(L'#'));
    return name.starts_with(L"#x") ? decodeCharacter(name.substr(2), 16) : decodeCharacter(name.substr(1), 10);
}

template <typename NodeOrAttribute>
void decodeValue(NodeOrAttribute owner)
{
    std::wstring_view rest = owner.value();
    require(!contains(rest, L"<"));
    if (!contains(rest, L"&"))
        return;

    std::wstring decoded;
    // Decodes in one pass, so "&amp;lt;" becomes "&lt;" and is not decoded again. `rest` looks
    // into the owner's own value, which is why that is replaced only after the loop.
    for (std::size_t start; (start = rest.find(L'&')) != rest.npos;) {
        const std::size_t end = rest.find(L';', start);
        require(end != rest.npos);
        decoded += rest.substr(0, start);
        decoded += decodeReference(rest.substr(start + 1, end - start - 1));
        rest.remove_prefix(end + 1);
    }
    decoded += rest;
    require(owner.set_value(decoded.c_str()));
}

/// Visits all below a node, in document order.
template <typename Visit>
void forEachDescendant(const pugi::xml_node& top, Visit visit)
{
    // The search ends at the first node accepted, so answering false makes it visit them all. The
    // top node itself is not visited.
    top.find_node([&](const pugi::xml_node& node) {
        visit(node);
        return false;
    });
}

void checkAndDecode(const pugi::xml_node& node)
{
    // CDATA is left alone, since an ampersand in it is plain text.
    if (node.type() == pugi::node_pcdata)
        decodeValue(node);

    std::set<std::wstring_view> names;
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        require(names.insert(attribute.name()).second);
        decodeValue(attribute);
    }
}

void checkTopLevel(pugi::xml_document& document)
{
    pugi::xml_node node = document.first_child();
    if (node.type() == pugi::node_declaration) {
        // The text is UTF-16 from here on, and UTF-8 when it is written.
        node.remove_attribute(L"encoding");
        node = node.next_sibling();
    }
    // Text before the root fails the type test, text or a second element after it fails the
    // sibling test, and an empty document has a null node here.
    require(node.type() == pugi::node_element && !node.next_sibling());
}

class TextWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    }

    std::wstring text;
};

} // namespace

std::shared_ptr<XMLTree> XMLTree::parseText(std::wstring_view text)
{
    return parse(text.data(), text.size() * sizeof(wchar_t), pugi::encoding_wchar);
}

std::shared_ptr<XMLTree> XMLTree::parseFileContent(std::string_view bytes)
{
    return parse(bytes.data(), bytes.size(), pugi::encoding_auto);
}

std::shared_ptr<XMLTree> XMLTree::parse(const void* data, std::size_t size, pugi::xml_encoding encoding)
{
    auto tree = std::make_shared<XMLTree>();
    try {
        require(tree->document_.load_buffer(data, size, kParseOptions, encoding));
        checkTopLevel(tree->document_);
        forEachDescendant(tree->document_, checkAndDecode);
    } catch (const XMLRefusal&) {
        return nullptr;
    }
    return tree;
}

bool XMLTree::isBlankText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata && trim(node.value()).empty();
}

std::wstring XMLTree::textOf(const pugi::xml_node& node)
{
    std::wstring text = node.value();
    forEachDescendant(node, [&](const pugi::xml_node& descendant) {
        if (!isBlankText(descendant))
            text += descendant.value();
    });
    return std::wstring(trim(text));
}

std::wstring XMLTree::textAsWrittenOf(const pugi::xml_node& node)
{
    std::wstring text = node.value();
    forEachDescendant(node, [&](const pugi::xml_node& descendant) { text += descendant.value(); });
    return text;
}

std::wstring XMLTree::xmlOf(const pugi::xml_node& node)
{
    TextWriter writer;
    node.print(writer, L"", pugi::format_raw, pugi::encoding_wchar);
    return std::wstring(trim(writer.text));
}

void XMLTree::setAttribute(pugi::xml_node element, const std::wstring& name, const std::wstring& value)
{
    require(isValidName(name));
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    require(attribute.set_value(value.c_str()));
}

pugi::xml_node XMLTree::root() const
{
    // The hidden element becomes the first one once the real root has been detached.
    const pugi::xml_node first = document_.document_element();
    return first != limbo_ ? first : pugi::xml_node();
}

std::wstring XMLTree::xml() const
{
    std::wstring text;
    for (const pugi::xml_node& node : document_.children()) {
        if (node != limbo_)
            text += xmlOf(node);
    }
    return text;
}

std::vector<pugi::xpath_node> XMLTree::select(const std::wstring& query) const
{
    pugi::xpath_node_set nodes;
    try {
        nodes = document_.select_nodes(query.c_str());
    } catch (const pugi::xpath_exception&) {
        throw XMLRefusal();
    }
    nodes.sort();

    // In document order the hidden element comes after the root, so detached matches form the
    // tail, and a binary search finds where it starts. Without the sort above, the cut could fall
    // in the wrong place. An attribute is judged by its parent.
    const auto firstDetached = std::partition_point(nodes.begin(), nodes.end(), [this](const pugi::xpath_node& found) {
        return isInTree(found.attribute() ? found.parent() : found.node());
    });
    return {nodes.begin(), firstDetached};
}

pugi::xml_node XMLTree::createDetached(const std::wstring& name, const std::wstring& text)
{
    require(isValidName(name));
    const pugi::xml_node element = limbo().append_child(name.c_str());
    setText(element, text);
    return element;
}

void XMLTree::setText(pugi::xml_node node, const std::wstring& text)
{
    require(node);
    // Moved out rather than removed, so handles to the old children stay valid.
    while (const pugi::xml_node child = node.first_child())
        detach(child);
    // An element with empty text is left without a child, but a text node must be set even to an
    // empty value.
    if (!text.empty() || node.type() != pugi::node_element)
        require(node.text().set(text.c_str()));
}

bool XMLTree::detach(const pugi::xml_node& node)
{
    if (node.parent() == limbo())
        return false;
    require(limbo().append_move(node));
    return true;
}

pugi::xml_node XMLTree::limbo()
{
    // Made on first need. A name that starts with "#" fails `isValidName`, so `createDetached`
    // cannot make an element that shares it.
    if (!limbo_)
        limbo_ = document_.append_child(L"#detached");
    return limbo_;
}

bool XMLTree::isInTree(pugi::xml_node node) const
{
    if (!limbo_)
        return true;
    // Stops at the hidden element for a detached node and runs past the document to null for any
    // other.
    while (node && node != limbo_)
        node = node.parent();
    return !node;
}
