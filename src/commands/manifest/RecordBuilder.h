#pragma once

#include "commands/JVCommand.h"
#include "core/xml/XMLParser.h"

#include <string>

/// Writes one element of an uninstall or a repair manifest.
///
///     RecordBuilder(L"DeleteFont").attribute(L"source", path).xml()
class RecordBuilder {
public:
    explicit RecordBuilder(const wchar_t* tag);

    RecordBuilder& attribute(const wchar_t* name, const std::wstring& value);

    /// A flag that is not set is left out.
    RecordBuilder& flag(const wchar_t* name, bool isSet);

    RecordBuilder& child(const wchar_t* tag, const std::wstring& text);
    RecordBuilder& child(const RecordBuilder& element);

    std::wstring xml() const;

private:
    XMLParser document_;
    XMLNode element_;
};

/// What removes a file that a command with these flags has put down. Nothing for a permanent one.
std::wstring deleteFileRecord(const std::wstring& path, CommandFlags flags);
