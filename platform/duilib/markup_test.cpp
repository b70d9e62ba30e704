/*
 * Checks the parser with three tests: a well-formed document walked node by node, a table of
 * malformed texts each paired with a fragment of its error message, and files read from a
 * temporary program folder. Nodes are handles into the CMarkup they came from, so each test is
 * finished with its nodes before that object loads another text. The table searches for fragments
 * of the messages, so rewording a parser error can break a case.
 */
#include "platform/duilib/markup.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_program_folder.h"

namespace {

using DuiLib::CMarkup;
using DuiLib::CMarkupNode;

TEST(DuiMarkup, WalksRootChildrenSiblingsAndAttributes) {
    CMarkup xml;
    ASSERT_TRUE(
        xml.Load(LR"(<?xml version="1.0" encoding="utf-8"?>
<!-- the ball's skin -->
<!DOCTYPE skin>
<Window size="198,70">
  <Font id="9" name="Microsoft YaHei" size="12" BOLD='true'/>
  <Container name="root">
    <Label name="lblName" text="上证指数 &lt;1&gt; &amp; &quot;x&quot; &#x41;&#66;" />
    <Label name='lblPrice'><![CDATA[a<b]]> and &apos;c&apos;</Label>
  </Container>
  <?processing instruction?>
</Window>
<!-- trailing comment -->)"))
        << xml.GetLastErrorMessage();
    EXPECT_STREQ(xml.GetLastErrorMessage(), L"");
    CMarkupNode root = xml.GetRoot();
    ASSERT_TRUE(root.IsValid());
    EXPECT_STREQ(root.GetName(), L"Window");
    EXPECT_FALSE(root.GetParent().IsValid());
    EXPECT_FALSE(root.HasSiblings());
    EXPECT_STREQ(root.GetAttributeValue(L"SIZE"), L"198,70");  // names match without regard to case

    CMarkupNode font = root.GetChild();
    EXPECT_STREQ(font.GetName(), L"Font");
    ASSERT_EQ(font.GetAttributeCount(), 4);
    EXPECT_STREQ(font.GetAttributeName(3), L"BOLD");  // document order, as written
    EXPECT_STREQ(font.GetAttributeValue(3), L"true");
    // Four attributes take positions 0 to 3, so 4 is the first one outside the range.
    EXPECT_STREQ(font.GetAttributeValue(4), L"");
    EXPECT_TRUE(font.HasAttribute(L"bold"));
    EXPECT_FALSE(font.HasAttribute(L"italic"));
    EXPECT_STREQ(font.GetAttributeValue(L"italic"), L"");
    EXPECT_FALSE(font.HasChildren());

    CMarkupNode container = font.GetSibling();
    // The container is the last child element: the processing instruction after it must not turn
    // up as a node.
    EXPECT_FALSE(container.GetSibling().IsValid());
    // The wstring on the right makes EXPECT_EQ compare characters; two plain pointers would be
    // compared by address.
    EXPECT_EQ(container.GetParent().GetName(), std::wstring(L"Window"));
    EXPECT_STREQ(root.GetChild(L"container").GetAttributeValue(L"name"), L"root");
    CMarkupNode name = container.GetChild();
    // The numeric references cover both notations: hexadecimal 41 is 65, the letter A, and decimal
    // 66 is B.
    EXPECT_STREQ(name.GetAttributeValue(L"text"), L"上证指数 <1> & \"x\" AB");
    CMarkupNode price = name.GetSibling();
    EXPECT_STREQ(price.GetAttributeValue(L"name"), L"lblPrice");
    // The CDATA section and the character data after it are joined into one value.
    EXPECT_STREQ(price.GetValue(), L"a<b and 'c'");

    // An invalid node answers with empty texts and invalid nodes.
    CMarkupNode none = price.GetSibling();
    EXPECT_FALSE(none.IsValid());
    EXPECT_STREQ(none.GetName(), L"");
    EXPECT_FALSE(none.GetChild().IsValid());
    EXPECT_EQ(none.GetAttributeCount(), 0);
}

TEST(DuiMarkup, MalformedTextsAreRefusedWithAReason) {
    struct Case {
        const wchar_t* text;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {L"", L"no root element"},
        {L"just text", L"no root element"},
        {L"<a><b></a>", L"does not match"},
        {L"<a>", L"unexpected end"},
        {L"<a x=1/>", L"quoted value"},
        {L"<a x=\"1/>", L"unterminated attribute"},
        {L"<a x=\"<\"/>", L"'<' in an attribute"},
        {L"<a x='1'y='2'/>", L"white space expected"},
        {L"<a>&bogus;</a>", L"unknown entity"},
        {L"<a>&#x110000;</a>", L"out of range"},
        {L"<a>&#0;</a>", L"out of range"},
        {L"<a/><b/>", L"text after the root"},
        {L"<!-- open", L"unterminated comment"},
        {L"<!DOCTYPE a [<!ENTITY x 'y'>]><a/>", L"internal subset"},
        {L"<a><![CDATA[x</a>", L"unterminated CDATA"},
        {L"<a\n\n><b>", L"line 3"},
    };
    for (const Case& c : cases) {
        // Every case fails at the same source lines, so the trace adds the text that was being
        // parsed.
        SCOPED_TRACE(testing::Message() << c.text);
        CMarkup xml;
        EXPECT_FALSE(xml.Load(c.text));
        EXPECT_FALSE(xml.IsValid());
        EXPECT_FALSE(xml.GetRoot().IsValid());
        EXPECT_NE(std::wstring(xml.GetLastErrorMessage()).find(c.reason), std::wstring::npos)
            << xml.GetLastErrorMessage();
    }
    // Nesting deeper than the limit is refused, not followed.
    std::wstring deep;
    // The loop includes the limit itself, which gives 257 open elements for a limit of 256. None
    // is closed, so the message shows that the depth check came before the end of the text was
    // reached.
    for (int i = 0; i <= CMarkup::kMaxDepth; ++i) deep += L"<a>";
    CMarkup xml;
    EXPECT_FALSE(xml.Load(deep.c_str()));
    EXPECT_NE(std::wstring(xml.GetLastErrorMessage()).find(L"too deeply"), std::wstring::npos);
    // A failed load leaves no document of an earlier one behind.
    ASSERT_TRUE(xml.Load(L"<ok/>"));
    EXPECT_FALSE(xml.Load(L"<broken"));
    EXPECT_FALSE(xml.GetRoot().IsValid());
}

TEST(DuiMarkup, ReadsUtf8FilesWithOrWithoutByteOrderMark) {
    testing_support::TempProgramFolder folder;
    // The byte-order mark, then two characters of three UTF-8 bytes each. A hex escape runs on
    // through following hex digits; the "<" and the quote end the escapes before them.
    folder.Write("skin/bom.xml", "\xEF\xBB\xBF<Label text=\"\xE7\xB2\xBE\xE7\x81\xB5\"/>");
    folder.Write("skin/plain.xml", "<Label text=\"x\"/>");
    folder.Write("skin/bad.xml", "<Label text=\"\xFF\"");
    CMarkup xml;
    // Files are written with forward slashes and loaded with backslashes, so the path translation
    // is covered too.
    ASSERT_TRUE(xml.LoadFromFile(L"skin\\bom.xml")) << xml.GetLastErrorMessage();
    EXPECT_STREQ(xml.GetRoot().GetAttributeValue(L"text"), L"精灵");
    ASSERT_TRUE(xml.LoadFromFile(L"skin\\plain.xml"));
    EXPECT_STREQ(xml.GetRoot().GetAttributeValue(L"text"), L"x");
    EXPECT_FALSE(xml.LoadFromFile(L"skin\\bad.xml"));
    EXPECT_FALSE(xml.LoadFromFile(L"skin\\missing.xml"));
    EXPECT_STREQ(xml.GetLastErrorMessage(), L"cannot open the file");
}

}  // namespace
