#include "core/JVProperty.h"

#include "core/text/Strings.h"

#include <optional>
#include <utility>

namespace {

/// Bounds the expansion of a value that refers to itself.
constexpr int kMaxExpansionPasses = 32;

struct Token {
    std::size_t position;
    std::wstring_view name;
};

std::optional<Token> findToken(std::wstring_view text, std::size_t start)
{
    const std::size_t open = text.find(L'[', start);
    const std::size_t close = text.find(L']', open);
    if (close == std::wstring_view::npos)
        return std::nullopt;
    return Token{open, text.substr(open + 1, close - open - 1)};
}

} // namespace

const std::wstring& JVProperty::getProperty(std::wstring_view key) const
{
    static const std::wstring missing;
    const auto found = findProperty(key);
    return found != properties_.end() ? found->second : missing;
}

bool JVProperty::getProperty(std::wstring_view key, std::wstring& value) const
{
    const auto found = findProperty(key);
    if (found == properties_.end())
        return false;
    value = found->second;
    return true;
}

void JVProperty::setProperty(std::wstring_view key, std::wstring_view value)
{
    properties_.insert_or_assign(caseInsensitive_ ? toLowerAscii(key) : std::wstring(key), std::wstring(value));
}

bool JVProperty::removeProperty(std::wstring_view key)
{
    const auto found = findProperty(key);
    if (found == properties_.end())
        return false;
    properties_.erase(found);
    return true;
}

void JVProperty::setProperties(const PropertyMap& properties)
{
    for (const auto& [key, value] : properties)
        setProperty(key, value);
}

void JVProperty::makeCaseInsensitive()
{
    if (!std::exchange(caseInsensitive_, true))
        setProperties(std::exchange(properties_, {}));
}

bool JVProperty::expandTokens(std::wstring& text) const
{
    bool allKnown = true;
    std::size_t start = 0;
    for (int pass = 0; const auto token = findToken(text, start); ++pass) {
        if (pass == kMaxExpansionPasses)
            return false;

        const auto found = findProperty(token->name);
        if (found == properties_.end()) {
            allKnown = false;
            start = token->position + 1;
        } else if (found->second == kErrorValue) {
            return false;
        } else {
            text.replace(token->position, token->name.size() + 2, found->second);
            start = 0;
        }
    }
    return allKnown;
}

std::wstring JVProperty::expandString(std::wstring text) const
{
    expandTokens(text);
    return text;
}

std::wstring JVProperty::getInstallLanguage() const
{
    std::wstring languages = L"en_US";
    getProperty(L"InstallLang", languages);
    return languages.substr(0, languages.find(L','));
}

PropertyMap::const_iterator JVProperty::findProperty(std::wstring_view key) const
{
    return caseInsensitive_ ? properties_.find(toLowerAscii(key)) : properties_.find(key);
}
