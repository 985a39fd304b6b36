#include "catalogue/selection/InstallLanguages.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/system/UserLocale.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

constexpr const wchar_t* kEnglish = L"en_US";
constexpr const wchar_t* kMultilingual = L"mul";

constexpr const wchar_t* kAllLocales[] = {
    L"cs_CZ", L"da_DK", L"de_DE", L"en_AE",  L"en_GB", L"en_IL", L"en_US", L"es_ES", L"es_MX",
    L"fi_FI", L"fr_CA", L"fr_FR", L"fr_MA",  L"hu_HU", L"it_IT", L"ja_JP", L"ko_KR", L"nb_NO",
    L"nl_NL", L"pl_PL", L"pt_BR", L"ru_RU",  L"sv_SE", L"tr_TR", L"uk_UA", L"zh_CN", L"zh_TW",
    L"id_ID", L"vi_VN", L"ms_MY", L"fil_PH", L"th_TH", L"hi_IN", L"el_GR", L"ro_RO",
};

LocaleSet toSet(std::wstring_view languages)
{
    const std::vector<std::wstring> pieces = splitString(languages, L",");
    return {pieces.begin(), pieces.end()};
}

std::wstring toText(const LocaleSet& languages)
{
    return joinStrings({languages.begin(), languages.end()}, L",");
}

bool supports(const LocaleSet& supported, const std::wstring& language)
{
    return supported.empty() || supported.contains(kMultilingual) || supported.contains(language);
}

} // namespace

std::wstring mergeInstallLanguages(std::wstring_view installed, std::wstring_view requested, const LocaleSet& supported,
                                   ClientMode mode)
{
    LocaleSet languages = toSet(requested);
    for (const std::wstring& language : splitString(installed, L",")) {
        if (supports(supported, language))
            languages.insert(language);
        else
            kLog.info(L"Install language %s of previous installed version is not supported in currently requested "
                      L"version",
                      language);
    }

    if (std::wstring text = toText(languages); !text.empty())
        return text;
    return mode == ClientMode::Standalone ? HardwareUtils::GetUserLocale() : kEnglish;
}

std::optional<std::wstring> addFallbackLanguage(std::wstring_view languages, const LocaleSet& supported)
{
    LocaleSet wanted = toSet(languages);
    if (std::ranges::all_of(wanted, [&](const std::wstring& language) { return supports(supported, language); }))
        return std::nullopt;

    kLog.info(L"Specified install language '%s' is not present, applying fallback to en_US", languages);
    if (!supported.contains(kEnglish)) {
        kLog.fatal(L"Specified install language is not present");
        throw JV::CException(Status::LanguageNotAvailable);
    }
    wanted.insert(kEnglish);
    return toText(wanted);
}

std::optional<std::wstring> addAllLanguages(std::wstring_view languages, const LocaleSet& supported)
{
    if (!supported.contains(kMultilingual))
        return std::nullopt;

    kLog.info(L"mul is specified in supported language list, hence installing for all languages");
    LocaleSet wanted = toSet(languages);
    wanted.insert(std::begin(kAllLocales), std::end(kAllLocales));
    return toText(wanted);
}
