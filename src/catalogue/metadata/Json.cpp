#include "catalogue/metadata/Json.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"

#include <json/reader.h>

#include <charconv>
#include <limits>
#include <memory>

namespace {

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};

/// The reader recurses, on a stack whose size the client chose.
constexpr int kMaxNesting = 200;

constexpr std::wstring_view kFlattenedSeparator = L"{|}";

bool isScalar(const Json::Value& value)
{
    return !value.isArray() && !value.isObject();
}

std::wstring realText(double number)
{
    constexpr int kDecimals = 3;
    char text[std::numeric_limits<double>::max_exponent10 + kDecimals + sizeof "-0."];
    return {text, std::to_chars(text, std::end(text), number, std::chars_format::fixed, kDecimals).ptr};
}

std::wstring flattenedText(const Json::Value& container)
{
    std::vector<std::wstring> pieces;
    for (auto entry = container.begin(); entry != container.end(); ++entry) {
        std::wstring text = jsonValueToWString(*entry, {}, JsonContainers::Flattened);
        if (container.isObject())
            pieces.push_back(concat(fromUTF8String(entry.name()), text.empty() ? L"" : L"=", text));
        else if (!text.empty())
            pieces.push_back(std::move(text));
    }
    return joinStrings(pieces, kFlattenedSeparator);
}

} // namespace

ParsedJson parseJsonText(std::string_view utf8)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowTrailingCommas"] = false;
    // A second document, or any text after the first, means that the file is not what its writer meant.
    builder["failIfExtra"] = true;
    builder["stackLimit"] = kMaxNesting;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());

    Json::Value root;
    std::string errors;
    try {
        if (reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors))
            return {std::move(root), {}};
    } catch (const Json::Exception& failure) {
        errors = failure.what();
    }
    return {std::nullopt, fromUTF8String(errors)};
}

const Json::Value& jsonLookup(const Json::Value& root, std::string_view path)
{
    const Json::Value* value = &root;
    while (!path.empty() && value->isObject()) {
        const std::string_view name = path.substr(0, path.find('.'));
        if (!name.empty())
            value = &(*value)[std::string(name)];
        path.remove_prefix(std::min(name.size() + 1, path.size()));
    }
    return *value;
}

std::wstring jsonValueToWString(const Json::Value& root, std::string_view path, JsonContainers containers)
{
    const Json::Value& value = jsonLookup(root, path);
    if (!isScalar(value))
        return containers == JsonContainers::Flattened ? flattenedText(value) : std::wstring();
    return value.type() == Json::realValue ? realText(value.asDouble()) : fromUTF8String(value.asString());
}

PropertyMap jsonMembersToMap(const Json::Value& root, std::string_view path, JsonKeys keys)
{
    const Json::Value& object = jsonLookup(root, path);
    if (!object.isObject())
        return {};

    const std::wstring prefix = keys == JsonKeys::Paths ? fromUTF8String(path == "." ? "" : path) + L'.' : L"";
    PropertyMap members;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (isScalar(*member))
            members.insert_or_assign(prefix + fromUTF8String(member.name()), jsonValueToWString(*member));
    }
    return members;
}

std::vector<std::wstring> jsonArrayToStrings(const Json::Value& root, std::string_view path)
{
    std::vector<std::wstring> texts;
    for (const Json::Value& element : jsonArray(root, path)) {
        if (std::wstring text = jsonValueToWString(element); !text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

const Json::Value& jsonArray(const Json::Value& root, std::string_view path)
{
    const Json::Value& value = jsonLookup(root, path);
    return value.isArray() ? value : Json::Value::nullSingleton();
}

const Json::Value& jsonList(const Json::Value& root, std::string_view path)
{
    if (const Json::Value& value = jsonLookup(root, path); value.isObject() && !value.empty()) {
        const std::wstring message = concat(L"'", fromUTF8String(path), L"' in Application JSON must be an array");
        kLog.fatal(L"%s", message);
        throw JV::CException(message, Status::BadMetadata);
    }
    return jsonArray(root, path);
}

std::wstring jsonMemberText(const Json::Value& object, const char* name)
{
    return object.isObject() ? jsonValueToWString(object[name]) : std::wstring();
}

PropertyMap FelkoHelperUtils::readLanguageTable(const Json::Value& root, std::string_view prefix)
{
    PropertyMap table;
    for (const Json::Value& entry : jsonArray(root, std::string(prefix) + ".Language"))
        table.insert_or_assign(jsonMemberText(entry, "locale"), jsonMemberText(entry, "value"));
    return table;
}
