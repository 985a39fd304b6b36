#include "support/TestFiles.h"

#include <felko/status.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

// Client authors read the document, not the header: the two must not drift apart.
TEST(StatusCodes, TheDocumentNamesEveryStatusAsTheHeaderDoes)
{
    std::vector<std::string> documented;
    const std::regex row(R"(\| (\d+) \| `(\w+)` \| (.*) \|\r?)");
    std::istringstream document(test::readFile(test::builtFile(L"docs\\status-codes.md")));
    for (std::string line; std::getline(document, line);) {
        if (std::smatch match; std::regex_match(line, match, row))
            documented.push_back(match.str(1) + " " + match.str(2) + ": " + match.str(3));
    }

    std::vector<std::string> named;
#define FELKO_NAME(name, number, meaning) named.push_back(std::to_string(number) + " " #name ": " meaning);
    FELKO_STATUSES(FELKO_NAME)
#undef FELKO_NAME
    EXPECT_EQ(documented, named);
}
