/*
 * Builds small control trees from XML under a manager that has no window, lays them out in a given
 * rectangle and compares where the controls land, written as "left,top,right,bottom" text. With no
 * window there is no paint to bring the layout up to date, so the tests call SetPos themselves
 * after attaching a root or changing a control. The cases cover the sharing of space, labels as
 * wide as their text, DPI scaling, and a scroll bar's range, thumb and wheel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/builder.h"
#include "platform/duilib/container.h"
#include "platform/duilib/label.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/scrollbar.h"
#include "platform/win/input.h"

namespace {

using namespace DuiLib;

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Builds the XML, lays the root out at `at` and reports where each named control landed.
std::vector<std::string> Layout(CPaintManagerUI& pm, const wchar_t* xml, RECT at,
                                std::vector<const wchar_t*> names) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml, nullptr, &pm);
    // The manager owns the root from here on and deletes it in its destructor, so no test frees
    // its tree.
    EXPECT_TRUE(pm.AttachDialog(root)) << builder.GetLastErrorMessage();
    root->SetPos(at);
    std::vector<std::string> out;
    for (const wchar_t* name : names) {
        CControlUI* c = pm.FindControl(name);
        // A name that is not found still adds an entry, so the results stay in step with the
        // names.
        out.push_back(c ? Rect(c->GetPos()) : "missing");
    }
    return out;
}

using Rects = std::vector<std::string>;

TEST(DuiLayout, FlowsPlaceItemsByFixedSizesPaddingAndInsets) {
    struct Case {
        const char* what;
        const wchar_t* xml;
        RECT at;
        std::vector<const wchar_t*> names;
        Rects expected;
    };
    // First case: of the height 200 the insets leave 190, three gaps of 4 leave 178 and the fixed
    // 20 and 30 leave 128, so b and c get 64 each: 29 to 93 and 97 to 161. In the horizontal case
    // 80 less two gaps of 2 and the fixed 30 leaves 46 for b, from 12 to 58. The floating item
    // adds the parent's corner 0,10 to its pos and ignores the inset: 8,8 becomes 8,18.
    const Case cases[] = {
        {"vertical: fixed heights, the rest shared, child padding and inset",
         LR"(<VerticalLayout inset="10,5,10,5" childpadding="4">
               <Control name="a" height="20"/><Control name="b"/><Control name="c"/><Control name="d" height="30"/>
             </VerticalLayout>)",
         RECT{0, 0, 80, 200},
         {L"a", L"b", L"c", L"d"},
         {"10,5,70,25", "10,29,70,93", "10,97,70,161", "10,165,70,195"}},
        {"vertical: padding moves an item, a fixed width keeps it left",
         LR"(<VerticalLayout><Control name="a" height="20" width="30" padding="5,6,0,4"/><Control name="b"/></VerticalLayout>)",
         RECT{0, 0, 80, 200},
         {L"a", L"b"},
         {"5,6,35,26", "0,30,80,200"}},
        {"vertical: minimum and maximum heights hold",
         LR"(<VerticalLayout><Control name="a" maxheight="50"/><Control name="b" minheight="150"/></VerticalLayout>)",
         RECT{0, 0, 80, 200},
         {L"a", L"b"},
         {"0,0,80,50", "0,50,80,200"}},
        {"horizontal: fixed widths and shared ones",
         LR"(<HorizontalLayout childpadding="2"><Control name="a" width="10"/><Control name="b"/><Control name="c" width="20"/></HorizontalLayout>)",
         RECT{0, 0, 80, 190},
         {L"a", L"b", L"c"},
         {"0,0,10,190", "12,0,58,190", "60,0,80,190"}},
        {"hidden items take no room",
         LR"(<HorizontalLayout><Control name="a" visible="false" width="50"/><Control name="b"/></HorizontalLayout>)",
         RECT{0, 0, 80, 190},
         {L"a", L"b"},
         {"0,0,0,0", "0,0,80,190"}},
        {"floating items sit at their position from the parent's corner",
         LR"(<VerticalLayout inset="5,5,5,5"><Control name="f" float="true" pos="8,8,190,62"/><Control name="b"/></VerticalLayout>)",
         RECT{0, 10, 80, 190},
         {L"f", L"b"},
         {"8,18,190,72", "5,15,75,185"}},
        {"a plain container gives every item its whole inside",
         LR"(<Container inset="2,2,2,2"><Control name="a"/><Control name="b" width="10" height="10"/></Container>)",
         RECT{0, 0, 80, 200},
         {L"a", L"b"},
         {"2,2,78,198", "2,2,12,12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a manager of its own, so a name such as "a" is looked up in that case's
        // tree alone.
        CPaintManagerUI pm;
        EXPECT_EQ(Layout(pm, c.xml, c.at, c.names), c.expected);
    }
}

TEST(DuiLayout, LabelsWithAutoWidthFollowTheirTextAndTheDpiScales) {
    CPaintManagerUI pm;
    pm.AddFont(9, L"Microsoft YaHei", 12, false, false, false, false);
    Rects at96 = Layout(pm,
                        LR"(<HorizontalLayout>
        <Label name="name" font="9" autocalcwidth="true" textpadding="2,0,2,0" text="上证指数"/>
        <Control name="rest"/></HorizontalLayout>)",
                        RECT{0, 0, 200, 20}, {L"name", L"rest"});
    // Four ideographs of a 12-pixel face and the text padding.
    EXPECT_EQ(at96, (Rects{"0,0,52,20", "52,0,200,20"}));
    auto* name = static_cast<CLabelUI*>(pm.FindControl(L"name"));
    // Two ideographs of 12 pixels and 2 + 2 of padding make 28; the same root rectangle is laid
    // out again so that the new text counts.
    name->SetText(L"上证");
    pm.GetRoot()->SetPos(RECT{0, 0, 200, 20});
    EXPECT_EQ(Rect(name->GetPos()), "0,0,28,20");

    // At 144 DPI fixed sizes, paddings and the font grow by half.
    CPaintManagerUI big;
    // Set before the tree is built, so its first layout already uses the scaled sizes.
    big.SetDPI(144);
    EXPECT_EQ(big.GetScale(), 150);
    // Inset 2 becomes 3, the top padding 2 becomes 3 and the height 20 becomes 30, so a runs from
    // 6 to 36. The gap 4 becomes 6 and the height 10 becomes 15, so b runs from 42 to 57. Its two
    // ideographs in the default 12-pixel font are 18 wide each: 3 + 36 = 39.
    EXPECT_EQ(Layout(big,
                     LR"(<VerticalLayout inset="2,2,2,2" childpadding="4">
        <Control name="a" height="20" padding="0,2,0,0"/><Label name="b" height="10" autocalcwidth="true" text="上证"/>
      </VerticalLayout>)",
                     RECT{0, 0, 300, 300}, {L"a", L"b"}),
              (Rects{"3,6,297,36", "3,42,39,57"}));
}

TEST(DuiScrollBar, TakesItsDefaultListScrollsByWheelAndIsMadeAnew) {
    CPaintManagerUI pm;
    // Stored before the bar exists, since a bar takes the list at the time it is made.
    pm.AddDefaultAttributeList(L"VScrollBar", L"width=\"6\" linesize=\"30\" thumbcolor=\"#FF00FF00\"");
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        LR"(<VerticalLayout name="list" vscrollbar="true">
        <Control name="r0" height="40"/><Control name="r1" height="40"/><Control name="r2" height="40"/>
        <Control name="r3" height="40"/><Control name="r4" height="40"/></VerticalLayout>)",
        nullptr, &pm);
    ASSERT_TRUE(pm.AttachDialog(root));
    auto* list = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    list->SetPos(RECT{0, 0, 100, 100});
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetThickness(), 6);
    EXPECT_EQ(bar->GetThumbColor(), 0xFF00FF00u);
    EXPECT_EQ(bar->GetScrollRange(), 100);  // 200 of content in 100
    EXPECT_EQ(Rect(bar->GetPos()), "94,0,100,100");
    EXPECT_EQ(Rect(pm.FindControl(L"r1")->GetPos()), "0,40,94,80");  // the bar narrows the rows
    // Half of the content is in view, so the thumb fills half of the 100-pixel track.
    EXPECT_EQ(Rect(bar->GetThumbRect()), "94,0,100,50");

    // A wheel turn towards the user over a row scrolls the list by its line size.
    TEventUI wheel;
    wheel.Type = UIEVENT_SCROLLWHEEL;
    // The turn sits in the high word as a signed number; a negative one is towards the user.
    wheel.wParam = win::MAKEWPARAM(0, static_cast<WORD>(-win::WHEEL_DELTA));
    wheel.ptMouse = POINT{10, 50};
    CControlUI* row = pm.FindControl(wheel.ptMouse);
    ASSERT_EQ(row, pm.FindControl(L"r1"));
    // The event goes to the row under the pointer, as the manager would send it, and it is the
    // list around it that scrolls.
    row->DoEvent(wheel);
    EXPECT_EQ(list->GetScrollPos().cy, 30);
    EXPECT_EQ(Rect(pm.FindControl(L"r1")->GetPos()), "0,10,94,50");
    // The row r1 now ends at 50 and r2 begins there; a bottom edge is outside its rectangle, so
    // the same point hits r2.
    EXPECT_EQ(pm.FindControl(POINT{10, 50}), pm.FindControl(L"r2"));
    // Five more turns of 30 would reach 180.
    for (int i = 0; i < 5; ++i) row->DoEvent(wheel);
    EXPECT_EQ(list->GetScrollPos().cy, 100);  // clamped at the range
    EXPECT_EQ(Rect(bar->GetThumbRect()), "94,50,100,100");

    // Dropped and enabled again, the bar takes the default list as it is now.
    pm.AddDefaultAttributeList(L"VScrollBar", L"width=\"12\"");
    list->EnableScrollBar(false, false);
    EXPECT_FALSE(list->GetVerticalScrollBar());
    list->EnableScrollBar(true, false);
    // The new bar has no place until the list is laid out again.
    list->SetPos(RECT{0, 0, 100, 100});
    ASSERT_TRUE(list->GetVerticalScrollBar());
    EXPECT_EQ(list->GetVerticalScrollBar()->GetThickness(), 12);
    EXPECT_EQ(list->GetScrollPos().cy, 0);

    // Content that fits needs no bar.
    list->SetPos(RECT{0, 0, 100, 400});
    // 200 of content in 400 hides the bar but keeps the object, and the rows get the full width of
    // 100 back.
    EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(Rect(pm.FindControl(L"r4")->GetPos()), "0,160,100,200");
}

}  // namespace
