/*
 * Runs CDuiString through one example text: a format result is cut, searched and compared, then a
 * second text is replaced and upper-cased.
 */
#include "platform/duilib/string.h"

#include <gtest/gtest.h>

namespace {

using DuiLib::CDuiString;

TEST(DuiString, PiecesSearchesAndFormattingStayInBounds) {
    CDuiString s(L"C%lsUI");
    CDuiString cls;
    // 1 for C, 14 for the inserted name and 2 for UI give 17.
    EXPECT_EQ(cls.Format(s, L"BallPriceLabel"), 17);
    EXPECT_EQ(cls, L"CBallPriceLabelUI");
    EXPECT_EQ(cls.Left(5), L"CBall");
    EXPECT_EQ(cls.Mid(5, 5), L"Price");
    EXPECT_EQ(cls.Mid(15), L"UI");
    EXPECT_EQ(cls.Right(2), L"UI");
    // Out-of-range pieces are cut, not read past the text.
    EXPECT_EQ(cls.Mid(-3, 2), L"CB");
    EXPECT_EQ(cls.Mid(40), L"");
    EXPECT_EQ(cls.Left(99), cls);
    EXPECT_EQ(cls.Right(-1), L"");
    EXPECT_EQ(cls.GetAt(99), L'\0');
    EXPECT_EQ(cls.Find(L"Label"), 10);
    // The only U sits at index 15, so a search from 16 misses it.
    EXPECT_EQ(cls.Find(L'U', 16), -1);
    EXPECT_EQ(cls.Find(L'B', 99), -1);
    EXPECT_EQ(cls.ReverseFind(L'l'), 14);
    EXPECT_EQ(CDuiString(L"btnDate7").CompareNoCase(L"BTNDATE7"), 0);
    EXPECT_LT(CDuiString(L"a").CompareNoCase(L"B"), 0);

    CDuiString text(L"a-b-c");
    // The replacement contains the searched text; a count of 2 shows inserted hyphens are not
    // matched again.
    EXPECT_EQ(text.Replace(L"-", L"--"), 2);
    EXPECT_EQ(text, L"a--b--c");
    EXPECT_EQ(text.Replace(L"", L"x"), 0);
    text.MakeUpper();
    EXPECT_EQ(text + L"!", L"A--B--C!");
    CDuiString cut(L"上证指数", 2);
    EXPECT_EQ(cut, L"上证");
    EXPECT_EQ(CDuiString(nullptr), L"");
    // A long formatted line grows its buffer.
    const std::wstring wide(1000, L'x');
    CDuiString line;
    // 1000 letters plus the two brackets.
    EXPECT_EQ(line.Format(L"[%ls]", wide.c_str()), 1002);
}

}  // namespace
