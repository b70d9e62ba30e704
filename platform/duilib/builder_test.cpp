/*
 * Builds small control trees from XML and checks the controls, attributes, fonts and lookups that
 * come out, then exercises containers and attribute parsing without a document. A tree test first
 * puts defaults, styles or fonts into a paint manager, or lets a Window document do so, and then
 * runs the builder against that manager, because the controls take their values from it as they
 * are made. Results are read back by casting through GetInterface. Ownership matters throughout: a
 * root without a parent belongs to the test or is attached to a manager, while a control added to
 * a container is deleted by that container unless auto-destroy is off.
 */
#include "platform/duilib/builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/duilib/container.h"
#include "platform/duilib/factory.h"
#include "platform/duilib/label.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/scrollbar.h"
#include "testing/temp_program_folder.h"

namespace {

using namespace DuiLib;

// A program's own control, made by the builder through the factory.
class CTestBadgeUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override { return L"TestBadgeUI"; }
    // Answers to its own name first and passes other names on, so the badge can also be fetched as
    // a "Label".
    LPVOID GetInterface(LPCTSTR name) override {
        return EqualsNoCase(name, L"TestBadge") ? this : CLabelUI::GetInterface(name);
    }
};

CControlUI* CreateTestBadge() {
    return new CTestBadgeUI;
}

// GetInterface hands back an untyped pointer, so T has to be the type that the class returns under
// that name; the compiler cannot check the pair. A null control or a refused name gives null.
template <class T>
T* As(CControlUI* c, LPCTSTR name) {
    return c ? static_cast<T*>(c->GetInterface(name)) : nullptr;
}

TEST(DuiBuilder, XmlBecomesAControlTreeWithDefaultsStylesAndRegisteredClasses) {
    // The class is registered under its C++ name, CTestBadgeUI, while the document below writes
    // the element as TestBadge.
    CControlFactory::GetInstance()->RegistControl(L"CTestBadgeUI", &CreateTestBadge);
    CPaintManagerUI pm;
    // Defaults and styles have to be in the manager before Create runs. The list also mixes double
    // and single quotes, both of which the parser takes.
    pm.AddDefaultAttributeList(L"Label", L"textcolor=\"#FF112233\" font='3'");
    // The last argument makes this list shared instead of private to pm, so the removal further
    // down has to pass true as well.
    pm.AddDefaultAttributeList(L"Button", L"bkcolor=\"#FF00FF00\"", true);
    pm.AddStyle(L"alert", L"bkcolor=\"#FFFF0000\" tooltip=\"注意\"");
    testing_support::DebugCapture debug;

    CDialogBuilder builder;
    // Declared after pm, so the tree is destroyed before the manager that its controls point to.
    std::unique_ptr<CControlUI> root(
        builder.Create(LR"(
<VerticalLayout name="root" inset="1,2,3,4">
  <Label name="lblName" text="上证指数"/>
  <Label name="lblOwn" textcolor="#FF445566"/>
  <TestBadge name="badge" style="alert" text="3"/>
  <HorizontalLayout name="row" height="20"><Button name="btnGo" text="Go"/></HorizontalLayout>
  <Gizmo name="gizmo"><Label name="lost"/></Gizmo>
</VerticalLayout>)",
                       nullptr, &pm));
    ASSERT_TRUE(root) << builder.GetLastErrorMessage();
    auto* layout = As<CContainerUI>(root.get(), L"Container");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(As<CVerticalLayoutUI>(root.get(), L"VerticalLayout"));
    EXPECT_EQ(layout->GetInset().bottom, 4);
    ASSERT_EQ(layout->GetCount(), 4);  // the unknown element and its subtree are left out
    EXPECT_NE(debug.All().find(L"no control class for element \"Gizmo\""), std::wstring::npos);

    auto* name = As<CLabelUI>(layout->GetItemAt(0), L"Label");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetText(), L"上证指数");
    EXPECT_EQ(name->GetTextColor(), 0xFF112233u);  // the manager's default list for the element
    EXPECT_EQ(name->GetFont(), 3);
    EXPECT_EQ(name->GetParent(), root.get());
    EXPECT_EQ(name->GetManager(), &pm);
    auto* own = As<CLabelUI>(layout->GetItemAt(1), L"Label");
    // The second label overrides just the colour; its font still comes from the default list, so
    // the two sources merge attribute by attribute.
    EXPECT_EQ(own->GetTextColor(), 0xFF445566u);  // the element's own attribute wins
    EXPECT_EQ(own->GetFont(), 3);

    CControlUI* badge = layout->GetItemAt(2);
    // The lower-case name checks that interface names are compared without regard to case.
    ASSERT_TRUE(As<CTestBadgeUI>(badge, L"testbadge"));
    EXPECT_STREQ(badge->GetClass(), L"TestBadgeUI");
    EXPECT_EQ(badge->GetBkColor(), 0xFFFF0000u);  // from the style
    EXPECT_EQ(badge->GetToolTip(), L"注意");
    EXPECT_EQ(badge->GetText(), L"3");
    EXPECT_EQ(As<CLabelUI>(badge, L"Label")->GetTextColor(),
              0xFF000000u);  // no "Label" default: another element

    auto* row = As<CHorizontalLayoutUI>(layout->GetItemAt(3), L"HorizontalLayout");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetFixedHeight(), 20);
    auto* go = As<CButtonUI>(row->GetItemAt(0), L"Button");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->GetBkColor(), 0xFF00FF00u);  // the shared default list
    EXPECT_EQ(go->GetParent(), row);
    // No private list for Button was added to pm, so once the shared one is gone the lookup comes
    // back empty.
    pm.RemoveDefaultAttributeList(L"Button", true);
    EXPECT_TRUE(pm.GetDefaultAttributeList(L"Button").IsEmpty());

    // The builder adds what it makes to a parent container; a non-container refuses it.
    CContainerUI holder;
    CDialogBuilder again;
    // With a parent given, the new control belongs to holder, which deletes it at the end of the
    // test; wrapping the result in a unique_ptr would delete it twice.
    EXPECT_TRUE(again.Create(L"<Label name='x'/>", nullptr, nullptr, &holder));
    EXPECT_EQ(holder.GetCount(), 1);
    // The parent here is the first label of the tree above, which cannot take children, so Create
    // reports failure with a null result.
    EXPECT_FALSE(again.Create(L"<Label/>", nullptr, nullptr, name));
    // The tag is left unclosed, so parsing fails, and the message checked next must not be empty.
    EXPECT_FALSE(again.Create(L"<Label"));
    EXPECT_NE(std::wstring(again.GetLastErrorMessage()), L"");
}

TEST(DuiBuilder, WindowDocumentsSetUpFontsStylesAndDefaultsFirst) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // Window itself does not become a control: the root that comes back is the Label inside it.
    // The font without an id is there to show that it does not stop the build.
    std::unique_ptr<CControlUI> root(
        builder.Create(LR"(
<Window size="200,100">
  <Font id="9" name="SimHei" size="15" bold="TRUE"/>
  <Font name="no id"/>
  <Font id="1" name="Microsoft YaHei" size="13" default="true"/>
  <Style name="gray" value="textcolor=&quot;#FF666666&quot;"/>
  <Default name="Label" value="font=&quot;9&quot;"/>
  <Label name="only" style="gray"/>
</Window>)",
                       nullptr, &pm));
    ASSERT_TRUE(root);
    auto* label = As<CLabelUI>(root.get(), L"Label");
    ASSERT_TRUE(label);
    // Font 9 comes from the Default element and the colour from the gray style, so both reached
    // the manager before the label was made.
    EXPECT_EQ(label->GetFont(), 9);
    EXPECT_EQ(label->GetTextColor(), 0xFF666666u);
    const TFontInfo* nine = pm.GetFontInfo(9);
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->sFontName, L"SimHei");
    EXPECT_EQ(nine->iSize, 15);
    EXPECT_TRUE(nine->bBold);
    EXPECT_TRUE(nine->hFont);
    EXPECT_EQ(pm.GetDefaultFontInfo()->iSize, 13);
    EXPECT_EQ(pm.GetFontInfo(42), pm.GetDefaultFontInfo());  // unknown ids use the default font
    // Shared fonts are seen by other managers; a manager's own font goes first.
    pm.AddFont(7, L"SimSun", 20, false, false, false, false, true);
    // A second manager with no fonts of its own sees the shared font 7 at size 20.
    CPaintManagerUI other;
    EXPECT_EQ(other.GetFontInfo(7)->iSize, 20);
    // The same id without the shared flag is stored for this manager alone and hides the shared
    // entry, so the size read becomes 21.
    other.AddFont(7, L"SimSun", 21, false, false, false, false);
    EXPECT_EQ(other.GetFontInfo(7)->iSize, 21);
    // The private font goes first, then the shared one through pm. A second shared removal finds
    // nothing and returns false, and id 7 then falls back to the default font like an unknown id.
    EXPECT_TRUE(other.RemoveFont(7));
    EXPECT_TRUE(pm.RemoveFont(7, true));
    EXPECT_FALSE(pm.RemoveFont(7, true));
    EXPECT_EQ(other.GetFontInfo(7), other.GetDefaultFontInfo());
}

TEST(DuiBuilder, FindControlMatchesNamesWithoutRegardToCaseInSearchOrder) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        LR"(
<Container name="root">
  <Container name="inner"><Label name="Dup" text="deep"/><Label name="hidden" visible="false"/></Container>
  <Label name="dup" text="top"/>
</Container>)",
        nullptr, &pm);
    // The manager's own FindControl is used only after the tree has been attached to it.
    ASSERT_TRUE(pm.AttachDialog(root));
    EXPECT_EQ(pm.FindControl(L"ROOT"), root);
    EXPECT_EQ(pm.FindControl(L"DUP")->GetText(), L"deep");  // depth first, in document order
    EXPECT_FALSE(pm.FindControl(L"nothing"));

    // Carries the wanted name through the untyped data argument of FindControl. The container
    // reads that argument as a POINT only under UIFIND_HITTEST, so a Query must not be combined
    // with that flag.
    struct Query {
        LPCTSTR name;
    };
    // It captures nothing, so it converts to the plain function pointer that FindControl takes;
    // the name has to travel in q.
    auto byName = [](CControlUI* c, LPVOID q) -> CControlUI* {
        return EqualsNoCase(c->GetName(), static_cast<Query*>(q)->name) ? c : nullptr;
    };
    Query hidden{L"HIDDEN"};
    EXPECT_TRUE(root->FindControl(byName, &hidden, UIFIND_ALL));
    EXPECT_FALSE(root->FindControl(byName, &hidden, UIFIND_VISIBLE));
    Query dup{L"dup"};
    // Top-first walks the items from last to first, so the outer "dup" is met before the search
    // enters "inner", the reverse of the depth-first result above.
    EXPECT_EQ(root->FindControl(byName, &dup, UIFIND_TOP_FIRST)->GetText(), L"top");
    // A container tries its children before itself, unless told to go first.
    auto anyContainer = [](CControlUI* c, LPVOID) -> CControlUI* {
        return c->GetInterface(L"Container") ? c : nullptr;
    };
    // The search enters "inner" first, finds no container among its labels, and then tests "inner"
    // itself, which ends the search before root gets its turn.
    EXPECT_EQ(root->FindControl(anyContainer, nullptr, UIFIND_ALL)->GetName(), L"inner");
    EXPECT_EQ(root->FindControl(anyContainer, nullptr, UIFIND_ME_FIRST), root);
}

// Number of Counted objects alive, which shows whether a container deleted an item or merely let
// it go. Tests that use it reset it first.
int g_alive = 0;
struct Counted : CControlUI {
    Counted() { ++g_alive; }
    ~Counted() override { --g_alive; }
};

TEST(DuiContainer, AddRemoveAndAutoDestroy) {
    g_alive = 0;
    auto container = std::make_unique<CContainerUI>();
    auto* a = new Counted;
    auto* b = new Counted;
    auto* c = new Counted;
    EXPECT_FALSE(container->Add(nullptr));
    EXPECT_FALSE(container->Add(container.get()));
    EXPECT_TRUE(container->Add(a));
    EXPECT_FALSE(container->Add(a));  // already an item
    EXPECT_TRUE(container->AddAt(b, 0));
    // The container holds two items at this point, so positions 0 to 2 are valid and 5 is refused.
    // The refused control stays without a parent, which is why the next Add can take it.
    EXPECT_FALSE(container->AddAt(c, 5));
    EXPECT_TRUE(container->Add(c));
    // Inserting b at 0 pushed a to 1, and c was appended, so the order is b, a, c.
    EXPECT_EQ(container->GetItemAt(0), b);
    EXPECT_EQ(container->GetItemIndex(a), 1);
    EXPECT_EQ(container->GetItemAt(3), nullptr);
    EXPECT_EQ(container->GetItemAt(-1), nullptr);
    EXPECT_EQ(a->GetParent(), container.get());
    CContainerUI elsewhere;
    EXPECT_FALSE(elsewhere.Add(a));  // a control has one parent

    // Kept when asked, then a control of its own.
    EXPECT_TRUE(container->Remove(b, true));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(g_alive, 3);
    // It is no longer an item, so nothing is removed, and b is still the test's to use.
    EXPECT_FALSE(container->Remove(b));
    // Deleted by an auto-destroying container (no manager: at once).
    EXPECT_TRUE(container->Remove(a));
    // Only a was deleted: b was kept outside and c is still an item.
    EXPECT_EQ(g_alive, 2);
    // The detach-then-delete sequence of a program: auto-destroy off around the removal.
    container->Add(b);
    // The old setting is saved and put back, so that c, still inside, goes on being destroyed with
    // the container.
    const bool was = container->IsAutoDestroy();
    container->SetAutoDestroy(false);
    EXPECT_TRUE(container->Remove(b));
    container->SetAutoDestroy(was);
    delete b;
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(container->GetCount(), 1);

    // Items go with their container, unless it does not destroy them.
    container.reset();
    // Resetting the container deletes c, the last one alive.
    EXPECT_EQ(g_alive, 0);
    auto keeper = std::make_unique<CContainerUI>();
    keeper->SetAutoDestroy(false);
    auto* kept = new Counted;
    keeper->Add(kept);
    keeper.reset();
    EXPECT_EQ(g_alive, 1);
    // The dying container clears the parent of an item it does not delete, so kept holds no
    // pointer to freed memory and the test can delete it.
    EXPECT_EQ(kept->GetParent(), nullptr);
    delete kept;
}

TEST(DuiAttributes, ValuesAreParsedAndMalformedOnesChangeNothing) {
    CPaintManagerUI pm;
    pm.AddStyle(L"big", L"width=\"30\" height='40'");
    // One attribute and the condition that must hold afterwards. Both controls receive the
    // attribute, and the condition looks at the one that the row is about.
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        std::function<bool(CButtonUI&, CContainerUI&)> holds;
    };
    // Rows with malformed values expect the value of an untouched control: three numbers for pos
    // leave the rectangle at zero, and colours of five or ten digits leave 0. Six digits are a
    // valid colour and get an opaque alpha, so #102030 reads as 0xFF102030.
    const Case cases[] = {
        {L"name", L"btnTabSelf", [](auto& b, auto&) { return b.GetName() == L"btnTabSelf"; }},
        {L"text", L"案例股", [](auto& b, auto&) { return b.GetText() == L"案例股"; }},
        {L"tooltip", L"全文", [](auto& b, auto&) { return b.GetToolTip() == L"全文"; }},
        {L"userdata", L"7", [](auto& b, auto&) { return b.GetUserData() == L"7"; }},
        {L"pos", L"10, 20, 110, 70",
         [](auto& b, auto&) {
             // A position also fixes the size: 110 - 10 gives a width of 100 and 70 - 20 a height
             // of 50. The blanks after the commas are accepted.
             const RECT p = b.GetFloatPos();
             return p.left == 10 && p.bottom == 70 && b.GetFixedWidth() == 100 && b.GetFixedHeight() == 50;
         }},
        {L"pos", L"10,20,110", [](auto& b, auto&) { return b.GetFloatPos().right == 0; }},
        {L"float", L"true", [](auto& b, auto&) { return b.IsFloat(); }},
        {L"padding", L"1,2,3,4",
         [](auto& b, auto&) { return b.GetPadding().top == 2 && b.GetPadding().right == 3; }},
        {L"width", L"48", [](auto& b, auto&) { return b.GetFixedWidth() == 48; }},
        {L"width", L"wide", [](auto& b, auto&) { return b.GetFixedWidth() == 0; }},
        {L"height", L"-5", [](auto& b, auto&) { return b.GetFixedHeight() == 0; }},
        {L"minwidth", L"5", [](auto& b, auto&) { return b.GetMinWidth() == 5; }},
        {L"maxheight", L"9", [](auto& b, auto&) { return b.GetMaxHeight() == 9; }},
        {L"bkcolor", L"#80102030", [](auto& b, auto&) { return b.GetBkColor() == 0x80102030u; }},
        {L"bkcolor", L"#102030", [](auto& b, auto&) { return b.GetBkColor() == 0xFF102030u; }},
        {L"bkcolor", L"0xFFFE4043", [](auto& b, auto&) { return b.GetBkColor() == 0xFFFE4043u; }},
        {L"bkcolor", L"#12345", [](auto& b, auto&) { return b.GetBkColor() == 0u; }},
        {L"bkcolor", L"#1122334455", [](auto& b, auto&) { return b.GetBkColor() == 0u; }},
        {L"bordercolor", L"#FFE0E0E0", [](auto& b, auto&) { return b.GetBorderColor() == 0xFFE0E0E0u; }},
        {L"bordersize", L"1", [](auto& b, auto&) { return b.GetBorderSize() == 1; }},
        {L"borderround", L"8,8", [](auto& b, auto&) { return b.GetBorderRound().cx == 8; }},
        {L"font", L"9", [](auto& b, auto&) { return b.GetFont() == 9; }},
        {L"font", L"nine", [](auto& b, auto&) { return b.GetFont() == -1; }},
        {L"textcolor", L"#FF26B173", [](auto& b, auto&) { return b.GetTextColor() == 0xFF26B173u; }},
        {L"textpadding", L"4,0,4,0", [](auto& b, auto&) { return b.GetTextPadding().left == 4; }},
        {L"align", L"right",
         [](auto& b, auto&) { return (b.GetTextStyle() & DT_RIGHT) && !(b.GetTextStyle() & DT_CENTER); }},
        {L"valign", L"bottom",
         [](auto& b, auto&) { return (b.GetTextStyle() & DT_BOTTOM) && !(b.GetTextStyle() & DT_VCENTER); }},
        {L"endellipsis", L"true", [](auto& b, auto&) { return (b.GetTextStyle() & DT_END_ELLIPSIS) != 0; }},
        {L"visible", L"false", [](auto& b, auto&) { return !b.IsVisible(); }},
        {L"visible", L"TRUE", [](auto& b, auto&) { return b.IsVisible(); }},
        {L"enabled", L"false", [](auto& b, auto&) { return !b.IsEnabled(); }},
        {L"mouse", L"false", [](auto& b, auto&) { return !b.IsMouseEnabled(); }},
        {L"style", L"big",
         [](auto& b, auto&) { return b.GetFixedWidth() == 30 && b.GetFixedHeight() == 40; }},
        {L"style", L"unknown", [](auto& b, auto&) { return b.GetFixedWidth() == 0; }},
        {L"no-such-attribute", L"1", [](auto& b, auto&) { return b.GetText().IsEmpty(); }},
        {L"inset", L"5,6,7,8",
         [](auto&, auto& c) { return c.GetInset().left == 5 && c.GetInset().bottom == 8; }},
        {L"childpadding", L"6", [](auto&, auto& c) { return c.GetChildPadding() == 6; }},
        {L"vscrollbar", L"true",
         [](auto&, auto& c) { return c.GetVerticalScrollBar() && !c.GetHorizontalScrollBar(); }},
        {L"autodestroy", L"false", [](auto&, auto& c) { return !c.IsAutoDestroy(); }},
        {L"mousechild", L"false", [](auto&, auto& c) { return !c.IsMouseChildEnabled(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        // Fresh controls for each row, so a malformed value is compared with defaults and not with
        // what an earlier row set.
        CButtonUI button;
        CContainerUI container;
        // The manager has to be set before the attribute, since the "big" style is stored there.
        button.SetManager(&pm, nullptr, false);
        container.SetManager(&pm, nullptr, false);
        button.SetAttribute(c.name, c.value);
        container.SetAttribute(c.name, c.value);
        EXPECT_TRUE(c.holds(button, container));
    }
    // Attribute lists take either quote and stop at the first malformed entry.
    CLabelUI label;
    // The word "broken" has no value, so parsing ends there: the three entries before it are kept,
    // and textcolor after it is not applied, leaving the colour at 0xFF000000.
    label.ApplyAttributeList(LR"(text="a 'b'" tooltip='c "d"' font="2" broken textcolor="#FF000001")");
    EXPECT_EQ(label.GetText(), L"a 'b'");
    EXPECT_EQ(label.GetToolTip(), L"c \"d\"");
    EXPECT_EQ(label.GetFont(), 2);
    EXPECT_EQ(label.GetTextColor(), 0xFF000000u);
}

}  // namespace
