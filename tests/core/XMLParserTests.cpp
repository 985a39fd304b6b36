#include "core/xml/XMLParser.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;

namespace {

XMLParser parse(std::wstring_view text)
{
    XMLParser parser;
    EXPECT_TRUE(parser.initWithXMLString(text));
    return parser;
}

} // namespace

TEST(XMLParser, RefusesWhatIsNotWellFormedAndKeepsItsDocument)
{
    XMLParser parser = parse(L"<?xml version='1.0' encoding='utf-8'?><!-- note --><kept/>\n");
    for (const auto text :
         {L"", L"<!-- only -->", L"<a>", L"<a/><b/>", L"text<a/>", L"<a/>text", L"<a x='1' x='2'/>", L"<a>R&D</a>",
          L"<a x='&'/>", L"<a x='<'/>", L"<a>&nbsp;</a>", L"<a>&#0;</a>", L"<a>&#x;</a>", L"<a>&#x110000;</a>",
          L"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///c:/x'>]><a>&e;</a>"})
        EXPECT_FALSE(parser.initWithXMLString(text)) << text;
    EXPECT_EQ(parser.getXMLString(), L"<?xml version=\"1.0\"?><kept/>");
}

TEST(XMLParser, AnswersQueriesInDocumentOrder)
{
    const XMLParser parser = parse(LR"(<r>
        <e id='a'><v> one </v></e>
        <e id='b'><v>t<![CDATA[<w&>]]>&#x6F;&#128512;</v><v/></e>
    </r>)");

    EXPECT_THAT(parser.stringValueListForXQuery(L"//e/v"), Optional(ElementsAre(L"one", L"t<w&>o\U0001F600", L"")));
    EXPECT_EQ(parser.stringValueForXQuery(L"r/e[@id='a']/v"), L"one");
    EXPECT_EQ(parser.stringValueForXQuery(L"/r/e/@id"), L"a");
    EXPECT_FALSE(parser.getNodeForXQuery(L"/r/e/@id"));

    const XMLNodeList nodes = parser.getChildNodeList(parser.getRootNode());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(parser.getAttrsMapOfNode(parser.getNodeAtIndexFromNodeList(nodes, 1)), (PropertyMap{{L"id", L"b"}}));
    EXPECT_FALSE(parser.getNodeAtIndexFromNodeList(nodes, 2));
    EXPECT_FALSE(parser.getNodeAtIndexFromNodeList(nodes, -1));
}

TEST(XMLParser, FailedQueriesLeaveTheOutTextAndSayWhy)
{
    const test::LogCapture log;
    XMLParser parser;
    std::wstring text = L"untouched";
    EXPECT_FALSE(parser.stringValueForXQuery(L"/r", text));
    EXPECT_TRUE(log.has(L"stringValueForXQuery ... XMLParser not Initialized ..."));

    parser = parse(L"<r/>");
    EXPECT_FALSE(parser.stringValueForXQuery(L"/r/missing", text));
    EXPECT_FALSE(parser.stringValueForXQuery(L"/r[", text));
    EXPECT_EQ(text, L"untouched");
    EXPECT_THAT(parser.stringValueListForXQuery(L"/r/missing"), Optional(IsEmpty()));
    EXPECT_EQ(parser.stringValueListForXQuery(L"/r["), std::nullopt);
    EXPECT_FALSE(parser.nodeExistsXQuery(L"1 + 1"));
    EXPECT_TRUE(log.has(L"Caught exception in ... nodeExistsXQuery. com error:"));
}

TEST(XMLParser, MapsKeepTheFirstOfEqualNamesAndNoEmptyText)
{
    const XMLParser parser = parse(L"<r><b>1</b><c/><b>2</b><d><x>3</x><y>4</y></d></r>");
    EXPECT_EQ(parser.getMapFromNode(parser.getRootNode()), (PropertyMap{{L"b", L"1"}, {L"d", L"34"}}));
    EXPECT_EQ(parser.getMapOfNode(parser.getNodeForXQuery(L"/r/b")), (PropertyMap{{L"b", L"1"}}));
    EXPECT_THAT(parser.getMapOfNode(parser.getNodeForXQuery(L"/r/c")), IsEmpty());
}

TEST(XMLParser, WhiteSpaceThatIsAllAnElementHoldsIsSeenOnlyAsWritten)
{
    const XMLParser parser = parse(L"<r><a>  </a><b>1</b><a>&#32;\t</a><b>2</b></r>");
    const XMLNodeList blanks = parser.getNodeListForXQuery(L"/r/a");
    ASSERT_EQ(blanks.size(), 2u);
    for (const XMLNode& blank : blanks) {
        EXPECT_EQ(blank.text(), L"");
        EXPECT_THAT(parser.getChildNodeList(blank), IsEmpty());
        EXPECT_EQ(parser.getNodeXMLString(blank), std::nullopt);
    }
    EXPECT_EQ(blanks[0].textAsWritten(), L"  ");
    EXPECT_EQ(blanks[1].textAsWritten(), L" \t");
    EXPECT_EQ(parser.getRootNode().text(), L"12");

    const std::wstring written = parser.getXMLString().value();
    EXPECT_EQ(written, L"<r><a>  </a><b>1</b><a> \t</a><b>2</b></r>");
    EXPECT_EQ(parse(written).getNodeForXQuery(L"/r/a").textAsWritten(), L"  ");
    EXPECT_EQ(parse(L"<r>\n  <a/>\n</r>").getXMLString(), L"<r><a/></r>");
}

TEST(XMLParser, DetachedNodesStayUsableAndOutOfSight)
{
    XMLParser parser = parse(L"<r><old>1</old></r>");
    const XMLNode root = parser.getRootNode();
    const XMLNode old = root.child(L"old");
    const XMLNode fresh = parser.createNodeWithNameAndValue(L"new", L"");

    EXPECT_TRUE(parser.deleteNode(old));
    EXPECT_FALSE(parser.deleteNode(fresh));
    EXPECT_EQ(parser.getNodeListForXQuery(L"//*").size(), 1u);
    EXPECT_EQ(parser.getXMLString(), L"<r/>");

    EXPECT_TRUE(parser.addChildToNode(fresh, root));
    EXPECT_TRUE(parser.addChildToNode(old, fresh));
    EXPECT_FALSE(parser.addChildToNode(root, old));
    EXPECT_FALSE(parser.addChildToNode(L"a b", L"", root));
    EXPECT_FALSE(parser.addAttributeToNode(root, L"x='1' y", L""));
    EXPECT_EQ(parser.getXMLString(), L"<r><new><old>1</old></new></r>");

    EXPECT_TRUE(parser.setValueForXQuery(L"/r/new", L"text"));
    EXPECT_EQ(parser.getXMLString(), L"<r><new>text</new></r>");
}

TEST(XMLParser, SpecialCharactersSurviveAFile)
{
    const test::TempFolder folder;
    const std::wstring text = L"R&D <\u00E9\u65E5\U0001F600> \"'";
    XMLParser written = parse(L"<r/>");
    const XMLNode node = written.addChildToNode(L"v", text, written.getRootNode());
    EXPECT_TRUE(written.addAttributeToNode(node, L"a", L"replaced"));
    EXPECT_TRUE(written.addAttributeToNode(node, L"a", text + L"\n"));
    ASSERT_TRUE(written.writeXMLToFile(folder / L"\u00E9.xml"));
    EXPECT_FALSE(written.writeXMLToFile(folder / L"missing\\a.xml"));

    XMLParser read;
    ASSERT_TRUE(read.initWithXMLPath(folder / L"\u00E9.xml"));
    const XMLNode value = read.getNodeForXQuery(L"/r/v");
    EXPECT_EQ(value.text(), text);
    EXPECT_EQ(value.attribute(L"a"), text + L"\n");
    EXPECT_EQ(read.getNodeXMLString(value), L"R&amp;D &lt;\u00E9\u65E5\U0001F600&gt; \"'");
    EXPECT_EQ(parse(L"<r a='" + escapeXML(text) + L"'/>").getRootNode().attribute(L"a"), text);

    using namespace std::string_literals;
    ASSERT_TRUE(read.initWithXMLPath(test::writeFile(folder / L"wide.xml", "\xFF\xFE<\0w\0/\0>\0"s)));
    EXPECT_FALSE(read.initWithXMLPath(folder / L"missing.xml"));
    EXPECT_EQ(read.getRootNode().name(), L"w");
}

TEST(XMLParser, SurvivesDeepNesting)
{
    constexpr std::size_t kDepth = 100'000;
    std::wstring open, close;
    for (std::size_t i = 0; i < kDepth; ++i) {
        open += L"<a>";
        close += L"</a>";
    }
    XMLParser parser = parse(open + L"core" + close);

    EXPECT_EQ(parser.stringValueForXQuery(L"/a"), L"core");
    EXPECT_EQ(parser.getNodeListForXQuery(L"//a").size(), kDepth);
    EXPECT_TRUE(parser.getXMLString() == open + L"core" + close);
    EXPECT_TRUE(parser.setValueForXQuery(L"/a", L"flat"));
    EXPECT_EQ(parser.getNodeListForXQuery(L"//a").size(), 1u);
}
