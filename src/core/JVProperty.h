#pragma once

#include <map>
#include <string>
#include <string_view>

using PropertyMap = std::map<std::wstring, std::wstring, std::less<>>;

/// A bag of named texts, and the expansion of "[Name]" tokens from it. It has no lock: sharing is its owner's concern.
class JVProperty {
public:
    /// The value of a token that could not be resolved. Expansion stops at it.
    static constexpr std::wstring_view kErrorValue = L"<<ERROR>>";

    /// Empty when there is no such property.
    const std::wstring& getProperty(std::wstring_view key) const;

    /// Leaves `value` alone when there is no such property.
    bool getProperty(std::wstring_view key, std::wstring& value) const;

    bool hasProperty(std::wstring_view key) const { return findProperty(key) != properties_.end(); }
    std::wstring getExpandedProperty(std::wstring_view key) const { return expandString(getProperty(key)); }

    void setProperty(std::wstring_view key, std::wstring_view value);
    bool removeProperty(std::wstring_view key);

    /// Both add and overwrite; what the argument does not name stays.
    void setProperties(const PropertyMap& properties);
    void mergeProperties(const JVProperty& other) { setProperties(other.properties_); }

    PropertyMap getAllProperties() const { return properties_; }
    const PropertyMap& getPropertyMap() const noexcept { return properties_; }

    /// From now on keys are stored in lower case. Of keys that then collide, the one that sorted last survives.
    void makeCaseInsensitive();

    /// Replaces tokens, also those within inserted values. False when one is left: unknown, unresolved or endless.
    bool expandTokens(std::wstring& text) const;
    std::wstring expandString(std::wstring text) const;

    /// The first of the languages in "InstallLang".
    std::wstring getInstallLanguage() const;

private:
    PropertyMap::const_iterator findProperty(std::wstring_view key) const;

    PropertyMap properties_;
    bool caseInsensitive_ = false;
};
