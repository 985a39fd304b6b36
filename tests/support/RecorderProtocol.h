#pragma once

#include "core/FileIO.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the recording program and its owner tell each other, through files in the owner's folder.
namespace test {

struct RecorderRule {
    std::wstring when; ///< The rule fits a command line that holds this text.
    DWORD exitCode = 0;

    std::wstring writeFile;

    /// Writes to the path that follows this text in the last argument that begins with it: "--errorFile=".
    /// "*" stands for the whole last argument.
    std::wstring writeToArgument;
    std::string content;

    std::wstring holdFile; ///< Kept open, and shared with nobody.
    std::wstring loadLibrary;

    bool stay = false; ///< Until it is released, killed, or sent WM_QUIT.
    bool ignoreQuit = false;
};

struct RecordedCall {
    DWORD processId = 0;
    std::wstring program;
    std::wstring workingFolder;
    std::wstring commandLine;
    std::vector<std::wstring> arguments; ///< Without the program.

    /// The content, at the time, of each file that an argument named, whole or after its first "=".
    std::map<std::wstring, std::string> files;
};

namespace recorder {

/// A copy of the program ends in this mark and the path of its owner's folder.
constexpr std::string_view kHomeMark = "\n<recorder's home>";

constexpr wchar_t kRulesFile[] = L"\\rules";
constexpr wchar_t kReleaseFile[] = L"\\released";

inline std::wstring callFile(std::size_t index)
{
    return L"\\call" + std::to_wstring(index);
}

template <typename Archive>
void transfer(Archive& archive, RecorderRule& rule)
{
    archive(rule.when, rule.exitCode, rule.writeFile, rule.writeToArgument, rule.content, rule.holdFile,
            rule.loadLibrary, rule.stay, rule.ignoreQuit);
}

template <typename Archive>
void transfer(Archive& archive, RecordedCall& call)
{
    archive(call.processId, call.program, call.workingFolder, call.commandLine, call.arguments, call.files);
}

class Writer {
public:
    template <typename... Values>
    void operator()(const Values&... values)
    {
        (write(values), ...);
    }

    std::string bytes;

private:
    template <typename Value>
    void write(Value value)
    {
        if constexpr (std::is_arithmetic_v<Value>) {
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        } else if constexpr (requires { value.second; }) {
            (*this)(value.first, value.second);
        } else if constexpr (requires { value.size(); }) {
            write(value.size());
            for (const auto& element : value)
                write(element);
        } else {
            transfer(*this, value);
        }
    }
};

class Reader {
public:
    template <typename... Values>
    void operator()(Values&... values)
    {
        (read(values), ...);
    }

    std::string_view bytes;

private:
    template <typename Value>
    void read(Value& value)
    {
        if constexpr (std::is_arithmetic_v<Value>) {
            std::memcpy(&value, bytes.data(), sizeof value);
            bytes.remove_prefix(sizeof value);
        } else if constexpr (requires { value.size(); }) {
            std::size_t count = 0;
            for (read(count); count > 0; --count) {
                if constexpr (requires { typename Value::key_type; }) {
                    typename Value::key_type key;
                    read(key);
                    read(value[key]);
                } else {
                    value.push_back({});
                    read(value.back());
                }
            }
        } else {
            transfer(*this, value);
        }
    }
};

template <typename Value>
std::string encode(const Value& value)
{
    Writer writer;
    writer(value);
    return writer.bytes;
}

template <typename Value>
Value decode(std::string_view bytes)
{
    Value value;
    Reader{bytes}(value);
    return value;
}

} // namespace recorder
} // namespace test
