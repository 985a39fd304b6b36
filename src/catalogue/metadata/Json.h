#pragma once

#include "core/JVProperty.h"

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads JSON documents through dotted paths, such as "SystemRequirement.OsVersion.min". Paths are case-sensitive, and
// an empty one names the value itself.

struct ParsedJson {
    std::optional<Json::Value> root; ///< Empty for a text that is malformed or nested too deeply.
    std::wstring errors;
};

ParsedJson parseJsonText(std::string_view utf8);

/// Null for a missing member. A value that is no object ends the walk, and is the answer.
const Json::Value& jsonLookup(const Json::Value& root, std::string_view path);

enum class JsonContainers { Ignored, Flattened };

/// The text of a scalar; that of null is empty. An array or an object has a text only when it is flattened.
std::wstring jsonValueToWString(const Json::Value& root, std::string_view path = {},
                                JsonContainers containers = JsonContainers::Ignored);

/// The text of an object's scalar member. Empty for any other member, and for a value that is no object.
std::wstring jsonMemberText(const Json::Value& object, const char* name);

enum class JsonKeys { Names, Paths };

/// The scalar members of an object.
PropertyMap jsonMembersToMap(const Json::Value& root, std::string_view path = {}, JsonKeys keys = JsonKeys::Names);

/// For a loop: whatever is no array has no elements.
const Json::Value& jsonArray(const Json::Value& root, std::string_view path);

/// The same, but an object with members throws Status::BadMetadata: passing over it would lose an element unnoticed.
const Json::Value& jsonList(const Json::Value& root, std::string_view path);

/// The texts of an array's elements, without the empty ones.
std::vector<std::wstring> jsonArrayToStrings(const Json::Value& root, std::string_view path);

namespace FelkoHelperUtils {

/// The "value" of each "locale" in the array "Language" below the prefix. Of two equal locales the later wins.
PropertyMap readLanguageTable(const Json::Value& root, std::string_view prefix);

} // namespace FelkoHelperUtils
