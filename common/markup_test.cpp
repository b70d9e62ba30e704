/*
 * Checks CMarkup from both ends: which file Load ends up reading, and how the cursor moves over a
 * parsed document. The load tests write plain and encrypted files into a temporary program folder
 * and read one value back, with marker strings standing for failures. The other tests feed text to
 * SetDoc directly and walk it with the find, into and out calls, so each step there depends on the
 * position the previous one left.
 */
#include "common/markup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/encrypted_testing.h"
#include "testing/temp_program_folder.h"

using kq_fixtures::EncryptBlocks;
using kq_fixtures::PadBlocks;
using kq_fixtures::ScopedKeys;
using kq_fixtures::Seal;
using testing_support::TempProgramFolder;

namespace {

std::string Doc(const std::string& value) {
    return "<root><v>" + value + "</v></root>";
}

// The value of root/v, or "(failed)" when the load fails.
std::wstring LoadValue(const std::wstring& path) {
    CMarkup xml;
    if (!xml.Load(path)) return L"(failed)";
    // A separate marker for a document that parsed but has another shape, so that it is not taken
    // for a failed load.
    if (!xml.FindElem(L"root") || !xml.IntoElem() || !xml.FindElem(L"v")) return L"(no v)";
    return xml.GetData();
}

}  // namespace

TEST(CMarkupLoad, PlainFileFirstThenEncryptedTwin) {
    TempProgramFolder prog;
    ScopedKeys keys;
    auto sealed = [&](const std::string& v) { return Seal(Doc(v), keys.sealed()); };
    auto blocks = [&](const std::string& v) { return EncryptBlocks(PadBlocks(Doc(v)), keys.block()); };
    std::array<unsigned char, 16> otherBlock = keys.block();
    // One changed bit gives keys of the right size that differ from the installed ones.
    otherBlock[3] ^= 0x40;
    std::array<unsigned char, 32> otherSealed = keys.sealed();
    otherSealed[3] ^= 0x40;

    // The byte-order mark in front has to be removed before parsing, and the twin beside it must
    // lose to the plain file.
    prog.Write("Config/market.xml", "\xef\xbb\xbf" + Doc("plain"));
    prog.Write("Config/market.xml.kq", sealed("twin"));
    prog.Write("Config/urlcore.xml.kq", sealed("sealed"));
    prog.Write("Config/urlcom.xml.kq", blocks("blocks"));
    prog.Write("Config/bad.xml", "<root><v>");  // the twin is never looked at
    prog.Write("Config/bad.xml.kq", sealed("twin"));
    // Too short for the sealed form and not a multiple of 16, so both forms refuse it by length.
    prog.Write("Config/short.xml.kq", sealed("x").substr(0, 27));
    // 48 bytes satisfy the length rules of both forms, so this gets as far as the tag check and
    // then the parse of the decrypted blocks.
    prog.Write("Config/neither.xml.kq", std::string(48, '\x5a'));
    // The document is 21 bytes, 49 once sealed: the tag fails under the installed key, and 49 is
    // not whole blocks either.
    prog.Write("Config/wrongkey.xml.kq", Seal(Doc("x"), otherSealed));
    // 21 bytes padded to 32. Nothing in the block form notices the wrong key, so the load fails
    // only because the result is not XML.
    prog.Write("Config/wrongblock.xml.kq", EncryptBlocks(PadBlocks(Doc("x")), otherBlock));
    // Opens correctly but to empty text, which SetDoc does not accept as a document.
    prog.Write("Config/empty.xml.kq", Seal("", keys.sealed()));
    prog.Write("Config/named.kq", Doc("plain under a .kq name"));
    prog.Write("Config/direct.kq", blocks("direct"));
    // Only the end of the path counts as the suffix; a folder called x.kq must not turn the file
    // below it into an encrypted one.
    prog.Write("x.kq/Config/urlcore.xml", Doc("below x.kq"));
    // A folder that bears the twin's name must fail like a missing file, whether it is reached
    // through the plain name or directly.
    std::filesystem::create_directories(prog.bin() / "Config" / "folder.xml.kq");

    struct Case {
        std::wstring path;
        std::wstring value;
    } cases[] = {
        {L"Config//market.xml", L"plain"},
        {L"Config\\urlcore.xml", L"sealed"},
        {L".//Config//urlcom.xml", L"blocks"},
        {L"Config//bad.xml", L"(failed)"},
        {L"Config//short.xml", L"(failed)"},
        {L"Config//neither.xml", L"(failed)"},
        {L"Config//wrongkey.xml", L"(failed)"},
        {L"Config//wrongblock.xml", L"(failed)"},
        {L"Config//empty.xml", L"(failed)"},
        {L"Config//missing.xml", L"(failed)"},
        {L"Config//named.kq", L"(failed)"},  // never read as plain
        {L"Config//named", L"(failed)"},
        {L"Config//direct.kq", L"direct"},
        {L"x.kq\\Config\\urlcore.xml", L"below x.kq"},
        {L"Config//folder.xml", L"(failed)"},
        {L"Config//folder.xml.kq", L"(failed)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadValue(c.path), c.value) << std::string(c.path.begin(), c.path.end());
}

TEST(CMarkupLoad, FailedLoadLeavesNoDocument) {
    TempProgramFolder prog;
    prog.Write("a.xml", Doc("a"));
    CMarkup xml;
    // A good document is loaded first so that the checks below show it is dropped, text and tree
    // alike, when the next load fails.
    ASSERT_TRUE(xml.Load(L"a.xml"));
    EXPECT_FALSE(xml.Load(L"missing.xml"));
    EXPECT_EQ(xml.GetDoc(), L"");
    EXPECT_FALSE(xml.FindElem());
}

TEST(CMarkup, NavigatesSectionsKeysAndAttributes) {
    CMarkup xml;
    ASSERT_TRUE(
        xml.SetDoc(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- urls -->\n<root>\n"
                   L"  <common><serverid>12</serverid><clienttype> 3 </clienttype></common>\n"
                   L"  <!-- note --><urldata><sign>a&amp;b</sign><empty/><spaces>  </spaces></urldata>\n"
                   L"  <common><serverid>13</serverid></common>\n"
                   L"</root>"));
    // The walk of a two-level table: sections, then keys with their texts.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> table;
    // The declaration and the comment ahead of the root are no obstacle, since FindElem considers
    // elements only.
    ASSERT_TRUE(xml.FindElem(L"root"));
    ASSERT_TRUE(xml.IntoElem());
    // Each section is entered and left again; OutOfElem makes the section the main element once
    // more, so the next find goes on to its following sibling.
    while (xml.FindElem()) {
        auto& section = table[xml.GetTagName()];
        ASSERT_TRUE(xml.IntoElem());
        while (xml.FindElem()) section[xml.GetTagName()] = xml.GetData();
        ASSERT_TRUE(xml.OutOfElem());
    }
    // The two common sections share one map entry: serverid 13 replaces 12, while clienttype
    // remains from the first. The spaces in " 3 " and the value made only of spaces survive
    // parsing.
    EXPECT_EQ(table, (std::map<std::wstring, std::map<std::wstring, std::wstring>>{
                         {L"common", {{L"serverid", L"13"}, {L"clienttype", L" 3 "}}},
                         {L"urldata", {{L"sign", L"a&b"}, {L"empty", L""}, {L"spaces", L"  "}}}}));
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetTagName(), L"root");
    EXPECT_EQ(xml.GetData(), L"");  // holds elements
    EXPECT_FALSE(xml.OutOfElem());  // already at the document level
    // The root is itself the main element now, and a find looks only at what comes after it.
    EXPECT_FALSE(xml.FindElem(L"root"));

    ASSERT_TRUE(
        xml.SetDoc(L"<root><marketdef>"
                   L"<market id=\"0\" code=\"sz\"/><market code=\"xx\"/><market id=\"1\" code=\"\u6caa\"/>"
                   L"</marketdef></root>"));
    std::vector<std::pair<std::wstring, std::wstring>> markets;
    ASSERT_TRUE(xml.FindElem(L"root") && xml.IntoElem() && xml.FindElem(L"marketdef") && xml.IntoElem());
    while (xml.FindElem(L"market")) markets.emplace_back(xml.GetAttrib(L"id"), xml.GetAttrib(L"code"));
    EXPECT_EQ(markets, (std::vector<std::pair<std::wstring, std::wstring>>{
                           {L"0", L"sz"}, {L"", L"xx"}, {L"1", L"\u6caa"}}));
    // The find that ended the loop left the last market as the main element, so this asks a real
    // element for an attribute it lacks.
    EXPECT_EQ(xml.GetAttrib(L"missing"), L"");
    xml.ResetPos();
    EXPECT_EQ(xml.GetTagName(), L"");
    // With no main element the search begins at the first child again, so the root is found a
    // second time.
    EXPECT_TRUE(xml.FindElem(L"root"));
}

TEST(CMarkup, FindsInOrderFromThePosition) {
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(
        L"<ROOT><channellist><item type=\"1\">main</item><item type=\"0\">b</item></channellist>"
        L"<domain_list><url key=\"api.x.com\"><channel val=\"a\"/><channel val=\"b\"/></url><url key=\"k\"/>"
        L"</domain_list><channellist><item type=\"9\">late</item></channellist></ROOT>"));
    EXPECT_FALSE(xml.IntoElem());  // no main element yet
    ASSERT_TRUE(xml.FindElem(L"ROOT") && xml.IntoElem());
    // Nothing has been found at this level yet, so the failure leaves no main element and the next
    // find still starts from the first child.
    EXPECT_FALSE(xml.FindElem(L"nothing"));
    ASSERT_TRUE(xml.FindElem(L"channellist"));
    ASSERT_TRUE(xml.IntoElem());
    std::vector<std::wstring> items;
    while (xml.FindElem(L"item")) items.push_back(xml.GetAttrib(L"type") + L":" + xml.GetData());
    // The third item, "late", sits in the other channellist and must not appear, because the
    // search stays among the children of one parent.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"1:main", L"0:b"}));
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetTagName(), L"channellist");
    ASSERT_TRUE(xml.FindElem(L"domain_list") && xml.IntoElem() && xml.FindElem(L"url"));
    EXPECT_EQ(xml.GetAttrib(L"key"), L"api.x.com");
    EXPECT_FALSE(xml.FindElem(L"nothing"));
    EXPECT_EQ(xml.GetAttrib(L"key"), L"api.x.com") << "a failed find keeps the position";
    ASSERT_TRUE(xml.IntoElem());
    std::vector<std::wstring> hosts;
    while (xml.FindElem(L"channel")) hosts.push_back(xml.GetAttrib(L"val"));
    EXPECT_EQ(hosts, (std::vector<std::wstring>{L"a", L"b"}));
    // The failed find that ended the loop left channel "b" as the main element, and going out
    // stores it as the child of url.
    ASSERT_TRUE(xml.OutOfElem());
    // Into the same element again: the child position is where it was left.
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetTagName(), L"channel");
    EXPECT_EQ(xml.GetAttrib(L"val"), L"b");
    // "b" was the last channel, so resuming from it finds nothing more.
    EXPECT_FALSE(xml.FindElem());
    // Two levels up: first to url, then to domain_list, whose later siblings are searched next.
    ASSERT_TRUE(xml.OutOfElem() && xml.OutOfElem());
    // Later siblings only: the first "channellist" is behind the position.
    ASSERT_TRUE(xml.FindElem(L"channellist") && xml.IntoElem() && xml.FindElem());
    EXPECT_EQ(xml.GetData(), L"late");
}

TEST(CMarkup, DocumentTextAndScriptData) {
    const std::wstring script = L"local t = cjson.decode(__json)\nif a < b and c > d then return \"&\" end";
    const std::wstring doc = L"<root>\n  <lypromote><![CDATA[" + script +
                             L"]]></lypromote>\n"
                             L"  <other>x &lt; y</other>\n</root>";
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(doc));
    // GetDoc returns the text as it was given, line breaks and CDATA marks included, not a new
    // rendering of the tree.
    EXPECT_EQ(xml.GetDoc(), doc);
    ASSERT_TRUE(xml.FindElem(L"root") && xml.IntoElem() && xml.FindElem(L"lypromote"));
    // CDATA content comes back raw, so the <, > and & of the script need no escaping, whereas the
    // entity in the next element is decoded.
    EXPECT_EQ(xml.GetData(), script);
    ASSERT_TRUE(xml.FindElem());
    EXPECT_EQ(xml.GetData(), L"x < y");

    // Empty, without an element, badly nested, bare text, and a stray "<" after the root. The
    // refused text is still what GetDoc returns, but there is nothing to find in it; the length in
    // the message tells which case failed.
    for (const wchar_t* bad : {L"", L"<!-- only a comment -->", L"<root><a></root>", L"text", L"<a></a><"}) {
        EXPECT_FALSE(xml.SetDoc(bad)) << std::wstring(bad).size();
        EXPECT_EQ(xml.GetDoc(), bad);
        EXPECT_FALSE(xml.FindElem());
    }
}
