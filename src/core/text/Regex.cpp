#include "core/text/Regex.h"

#include "core/text/Strings.h"

// Windows' locale traits would make a match depend on the user's language.
#define BOOST_REGEX_NO_W32
#define BOOST_REGEX_STANDALONE
#include <boost/regex.hpp>

namespace {

boost::regex compile(std::string_view pattern, LetterCase letterCase)
{
    const auto flags =
        letterCase == LetterCase::Ignored ? boost::regex::perl | boost::regex::icase : boost::regex::perl;
    return boost::regex(std::string(pattern), flags);
}

} // namespace

bool regexSearchNoCase(std::wstring_view pattern, std::wstring_view text)
{
    return regexSearchGroups(toUTF8String(pattern), toUTF8String(text), LetterCase::Ignored).has_value();
}

std::wstring regexReplaceNoCase(std::wstring_view pattern, std::wstring_view text, std::wstring_view format)
{
    try {
        const boost::regex expression = compile(toUTF8String(pattern), LetterCase::Ignored);
        return fromUTF8String(boost::regex_replace(toUTF8String(text), expression, toUTF8String(format)));
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::vector<std::string>> regexSearchGroups(std::string_view pattern, std::string_view bytes,
                                                          LetterCase letterCase)
{
    try {
        boost::cmatch match;
        if (boost::regex_search(bytes.data(), bytes.data() + bytes.size(), match, compile(pattern, letterCase)))
            return std::vector<std::string>(match.begin(), match.end());
    } catch (const std::exception&) {
        // A pattern that cannot be used matches nothing.
    }
    return std::nullopt;
}
