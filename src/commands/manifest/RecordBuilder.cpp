#include "commands/manifest/RecordBuilder.h"

#include "core/text/Strings.h"

RecordBuilder::RecordBuilder(const wchar_t* tag)
{
    document_.initWithXMLString(concat(L"<", tag, L"/>"));
    element_ = document_.getRootNode();
}

RecordBuilder& RecordBuilder::attribute(const wchar_t* name, const std::wstring& value)
{
    document_.addAttributeToNode(element_, name, value);
    return *this;
}

RecordBuilder& RecordBuilder::flag(const wchar_t* name, bool isSet)
{
    return isSet ? attribute(name, L"true") : *this;
}

RecordBuilder& RecordBuilder::child(const wchar_t* tag, const std::wstring& text)
{
    document_.addChildToNode(tag, text, element_);
    return *this;
}

RecordBuilder& RecordBuilder::child(const RecordBuilder& element)
{
    document_.addChildToNode(element.element_, element_);
    return *this;
}

std::wstring RecordBuilder::xml() const
{
    return document_.getXMLStringOfNode(element_).value_or(L"");
}

std::wstring deleteFileRecord(const std::wstring& path, CommandFlags flags)
{
    if (hasFlag(flags, CommandFlags::Permanent))
        return {};
    return RecordBuilder(L"DeleteFile")
        .attribute(L"target", path)
        .flag(L"isUserPreferences", hasFlag(flags, CommandFlags::UserPreference))
        .xml();
}
