#include "platform/tokens/LaunchPathTokens.h"

#include "core/JVProperty.h"
#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"

#include <set>

namespace {

constexpr int kStepsPerText = 30;

/// A lone "]" renews a text's steps, so they alone would not end the expansion.
constexpr int kReplacementsPerCall = 1000;

constexpr struct {
    std::wstring_view name;
    int csidl;
} kShellFolders[] = {
    {L"FontsFolder", CSIDL_FONTS},
    {L"Common", CSIDL_PROGRAM_FILES_COMMON},
    {L"ProgramFiles", CSIDL_PROGRAM_FILES},
    {L"SharedApplicationData", CSIDL_COMMON_APPDATA},
    {L"SharedDocuments", CSIDL_COMMON_DOCUMENTS},
    {L"StartMenu", CSIDL_COMMON_PROGRAMS},
    {L"System32Folder", CSIDL_SYSTEM},
    {L"UserHome", CSIDL_PROFILE},
    {L"UserDocuments", CSIDL_PERSONAL},
    {L"UserRoamingAppData", CSIDL_APPDATA},
    {L"UserLocalAppData", CSIDL_LOCAL_APPDATA},
    {L"ProgramFilesx86", CSIDL_PROGRAM_FILESX86},
    {L"System", CSIDL_SYSTEM},
    {L"SystemX86", CSIDL_SYSTEMX86},
    {L"CommonX86", CSIDL_PROGRAM_FILES_COMMONX86},
};

class PathTokenExpansion {
public:
    explicit PathTokenExpansion(bool x86) : x86_(x86) {}

    std::wstring expand(std::wstring text)
    {
        std::size_t start = 0;
        std::size_t close = text.find(L']');
        for (int steps = kStepsPerText; close != text.npos && steps > 0 && replacementsLeft_ > 0; --steps) {
            const std::size_t open = text.rfind(L'[', close);
            if (open == text.npos)
                steps = kStepsPerText;

            const std::wstring token = open == text.npos ? L"" : text.substr(open, close - open + 1);
            const auto value = token.empty() ? std::nullopt : valueOf(token.substr(1, token.size() - 2));
            if (!value) {
                close = text.find(L']', close + 1);
                continue;
            }

            text.replace(open, token.size(), *value);
            --replacementsLeft_;
            // A folder may be named like its own token, which is then only a name.
            if (contains(*value, token))
                start = open + value->size();
            close = text.find(L']', start);
        }
        return text;
    }

private:
    std::optional<std::wstring> valueOf(const std::wstring& name)
    {
        if (const auto cached = cache_.find(name); cached != cache_.end())
            return cached->second;

        auto value = expanding_.contains(name) ? std::nullopt : resolveFolderToken(name);
        if (value) {
            expanding_.insert(name);
            cache_[name] = expand(*value);
            expanding_.erase(name);
        }
        return value;
    }

    std::optional<std::wstring> resolveFolderToken(std::wstring_view name) const
    {
        if (name == L"ZervaCommon")
            return x86_ ? L"[CommonX86]\\Zerva" : L"[Common]\\Zerva";
        if (name == L"ZervaProgramFiles")
            return x86_ ? L"[ProgramFilesx86]\\Zerva" : L"[ProgramFiles]\\Zerva";
        if (name == L"Utilities")
            return L"[Common]";
        if (name == L"Temp")
            return OSUtils::GetTempFolderPath();
        for (const auto& folder : kShellFolders) {
            if (folder.name == name)
                return OSUtils::GetFolderPathForCSIDL(folder.csidl);
        }
        return std::nullopt;
    }

    bool x86_;
    PropertyMap cache_;
    std::set<std::wstring> expanding_;
    int replacementsLeft_ = kReplacementsPerCall;
};

} // namespace

std::optional<std::wstring> expandPathTokens(std::wstring_view text, bool x86)
{
    std::wstring result = PathTokenExpansion(x86).expand(std::wstring(text));
    return result.empty() ? std::nullopt : std::optional(std::move(result));
}
