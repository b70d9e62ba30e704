/*
 * Checks the registry, the routing and the handling of skins, first with bare workspaces and then
 * with a test window that lives on its own UI thread. The fixture writes two small skins to a
 * temporary program folder, and a test opens a window over the first with the templates it needs.
 * The thread a call is made on is part of the check: a dispatch inside ui.Run takes the direct
 * path, one from the test thread or a worker the posted path. Weak pointers to the response show
 * whether a payload was freed; received records hold the response too and have to be cleared
 * first.
 */
#include "tray/uicore/workspace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/duilib/label.h"
#include "platform/duilib/scrollbar.h"
#include "platform/win/desktop.h"
#include "testing/temp_program_folder.h"
#include "testing/ui_thread.h"
#include "tray/uicore/skin.h"
#include "tray/uicore/workspace_testing.h"

namespace {

using namespace VeskUICore;
using DuiLib::CControlUI;
using testing_support::TempProgramFolder;
using testing_support::UiThread;
using uicore_testing::Received;
using uicore_testing::TestSpriteWindow;

// --- the registry ---------------------------------------------------------------------------

TEST(WorkspaceRegistry, IdsCountUpAndAreNeverReused) {
    std::vector<std::unique_ptr<CWorkspace>> first;
    for (int i = 0; i < 3; ++i) first.push_back(std::make_unique<CWorkspace>());
    // Ids are compared with the first one and not with 1, since workspaces made earlier in the
    // process have already used some up.
    const int32_t base = first[0]->GetId();
    ASSERT_GT(base, 0);
    EXPECT_EQ(first[1]->GetId(), base + 1);
    EXPECT_EQ(first[2]->GetId(), base + 2);
    // Frees three slots, yet the next workspace gets base + 3: a slot is used again, its id is
    // not.
    first.clear();
    CMainWorkspace next;
    EXPECT_EQ(next.GetId(), base + 3);
}

TEST(WorkspaceRegistry, HoldsThirtyTwoLiveWorkspacesAndRefusesTheNextUntilOneGoes) {
    std::vector<std::unique_ptr<CWorkspace>> live;
    for (int i = 0; i < kMaxWorkspaces; ++i) {
        live.push_back(std::make_unique<CWorkspace>());
        ASSERT_NE(live.back()->GetId(), 0) << i;
    }
    CWorkspace refused;
    EXPECT_EQ(refused.GetId(), 0);
    // A refused workspace stays inert: it binds to no window.
    DuiLib::CPaintManagerUI pm;
    EXPECT_FALSE(refused.Attach(win::HWND(1234u), &pm));

    // Ends the sixth workspace and so frees a slot in the middle of the table; registration has to
    // find it there and not only at the end.
    live.erase(live.begin() + 5);
    CWorkspace again;
    EXPECT_NE(again.GetId(), 0);
}

// --- windows on a UI thread -----------------------------------------------------------------

constexpr char kStyle[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Global>
  <Font id="1" name="Microsoft YaHei" size="14" bold="true"/>
  <Font id="2" name="SimSun"/>
  <Font name="Microsoft YaHei" size="20"/>
  <Font id="-3" name="Microsoft YaHei" size="20"/>
  <Font id="4" size="20"/>
  <Font id="5" name="Microsoft YaHei" size="18" default="TRUE"/>
  <Style name="red" value="textcolor='#FFFF0000'"/>
  <Default name="VerticalLayout" value="bkcolor='#FF112233'"/>
  <Default name="VScrollBar" value="width='6'"/>
</Global>)";

// Redefines font 1, drops font 2 and widens the scroll bars.
constexpr char kOtherStyle[] = R"(<Global>
  <Font id="1" name="Microsoft YaHei" size="22"/>
  <Default name="VScrollBar" value="width='9'"/>
</Global>)";

// Holds the skin files, the UI thread and the window of one test. A test has to call Open before
// it uses the window or Request.
class WorkspaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::desktop::Reset();
        prog.Write("skin/style_global.xml", kStyle);
        prog.Write("skin/containers/panel.xml", R"(<VerticalLayout name="panelRoot" inset="1,2,3,4">
  <Label name="lblTitle" text="title"/>
  <Button name="btnGo" style="red"/>
  <Container name="list" vscrollbar="true" height="40"><Label name="row" height="100"/></Container>
</VerticalLayout>)");
        prog.Write("skin/containers/plain.xml",
                   R"(<Nonsense name="plainRoot"><Label name="inner"/></Nonsense>)");
        // A label cannot hold items, so this root has to be replaced by a plain container for its
        // child to have a place.
        prog.Write("skin/containers/label_root.xml",
                   R"(<Label name="notContainer"><Label name="child"/></Label>)");
        // The Label element is never closed, so the XML is malformed and the template cannot be
        // built.
        prog.Write("skin/containers/broken.xml", "<Container><Label></Container>");
        prog.Write("other/style_global.xml", kOtherStyle);
        prog.Write("other/containers/panel.xml", "<Container/>");
    }
    void TearDown() override {
        // The window has to end on the thread that owns its workspace; left to the fixture's
        // destructor it would end on the test thread. A test that has already reset it leaves
        // nothing to do here.
        ui.Run([this] { window.reset(); });
    }

    std::wstring SkinFolder(const char* name = "skin") const {
        // Widens the name character by character, which is right for ASCII names only.
        return prog.binW() + L"\\" + std::wstring(name, name + std::strlen(name));
    }

    TestSpriteWindow* Open(std::vector<std::wstring> templates) {
        // Construction and opening run on the UI thread so that the workspace is attached there.
        // The fixture keeps the window; callers get a plain pointer.
        ui.Run([&] {
            window = std::make_unique<TestSpriteWindow>(std::move(templates), SkinFolder());
            window->Open(win::RECT{100, 100, 300, 300});
        });
        return window.get();
    }

    // A request of the window's workspace for subscriber key 0x1'0000'0007 (low 32 bits: 7).
    std::shared_ptr<DataCoreRequest> Request() const {
        auto request = std::make_shared<DataCoreRequest>();
        request->workspaceId = window->workspace.GetId();
        // The key is wider than the int32_t of a notification: its high half is 1 and is cut off,
        // so 7 arrives.
        request->subscriberKey = 0x100000007LL;
        request->type = 60002;
        return request;
    }

    // The members are destroyed in reverse order: the window, then its thread, then the folder
    // with the skin files.
    TempProgramFolder prog;
    UiThread ui;
    std::unique_ptr<TestSpriteWindow> window;
};

TEST_F(WorkspaceWindowTest, RefusedRoutesReachNoWindowAndFreeThePayload) {
    Open({L"panel"});
    // Registered, so its id is found, but never attached, so there is no window to route to.
    CWorkspace unattached;
    struct Case {
        const char* what;
        std::function<void(DataCoreRequest&)> change;
    } cases[] = {
        {"workspace id 0", [](DataCoreRequest& r) { r.workspaceId = 0; }},
        {"no such workspace", [](DataCoreRequest& r) { r.workspaceId = -77; }},
        {"no window", [&](DataCoreRequest& r) { r.workspaceId = unattached.GetId(); }},
        {"subscriber key with low 32 bits 0", [](DataCoreRequest& r) { r.subscriberKey = 0x500000000LL; }},
    };
    // Each case spoils one field of a request that would otherwise be accepted, so the refusal
    // comes from that field alone.
    for (const Case& c : cases) {
        auto request = Request();
        c.change(*request);
        auto response = std::make_shared<DataCoreResponse>();
        std::weak_ptr<DataCoreResponse> watch = response;
        // The response is moved in, which leaves the payload as its only owner; the expired watch
        // below then proves that the payload itself was freed.
        EXPECT_FALSE(DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, std::move(response))))
            << c.what;
        EXPECT_TRUE(watch.expired()) << c.what;
    }
    EXPECT_FALSE(DispatchToWorkspace(nullptr, MakeNotifyPayload(nullptr, nullptr)));
    // A record posted by mistake would arrive later, so the UI thread settles before the window is
    // found to have received nothing.
    ui.Settle();
    EXPECT_TRUE(window->TakeReceived().empty());
}

TEST_F(WorkspaceWindowTest, OnItsOwnThreadTheWorkspaceIsCalledAtOnceAndThePayloadFreedAfter) {
    Open({L"panel"});
    auto request = Request();
    auto response = std::make_shared<DataCoreResponse>();
    std::weak_ptr<DataCoreResponse> watch = response;
    std::vector<Received> during;
    ui.Run([&] {
        EXPECT_TRUE(DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, std::move(response))));
        // Taken inside the same call, before the UI thread can handle another message: the record
        // is there only if the workspace was called directly and not by a post.
        during = window->TakeReceived();
    });
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].workspaceId, request->workspaceId);
    EXPECT_EQ(during[0].key, 7);
    EXPECT_EQ(during[0].requestType, 60002);
    // Opening the window applied the skin once, which took the generation from 0 to 1.
    EXPECT_EQ(during[0].skinGeneration, 1);
    EXPECT_TRUE(during[0].hasPayload);
    EXPECT_FALSE(during[0].carriesRequest);
    during.clear();
    EXPECT_TRUE(watch.expired());

    // A request notification carries the request.
    ui.Run([&] { DispatchToWorkspace(request.get(), MakeNotifyPayload(request, nullptr)); });
    auto got = window->TakeReceived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].carriesRequest);
    // Only the test's own reference is left, so the payload and its share of the request are gone.
    EXPECT_EQ(request.use_count(), 1);
}

TEST_F(WorkspaceWindowTest, FromAnotherThreadTheRecordIsPostedAsMessage0x8100AndDelivered) {
    Open({L"panel"});
    auto request = Request();
    auto response = std::make_shared<DataCoreResponse>();
    std::weak_ptr<DataCoreResponse> watch = response;
    // Called on the test thread, which does not own the workspace, so the record is posted. The
    // response is copied, not moved, to compare the pointer that arrives with the one sent.
    EXPECT_TRUE(DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, response)));
    ui.Settle();
    auto got = window->TakeReceived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, 7);
    EXPECT_EQ(got[0].requestType, 60002);
    EXPECT_EQ(got[0].response, response);
    got.clear();
    response.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorkspaceWindowTest, APostedRecordMadeBeforeTheSkinWasAppliedAgainIsDroppedAndFreed) {
    Open({L"panel"});
    auto request = Request();
    auto response = std::make_shared<DataCoreResponse>();
    std::weak_ptr<DataCoreResponse> watch = response;
    // The UI thread is kept in this function, so the record cannot be delivered between the post
    // and the new skin. It carries generation 1, ApplySkin raises the workspace to 2, and delivery
    // then drops the record because the two differ.
    ui.Run([&] {
        // Posted from elsewhere while the window is busy; the window then applies its skin again.
        std::thread([&] {
            DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, std::move(response)));
        }).join();
        EXPECT_TRUE(window->workspace.ApplySkin(&window->skin));
    });
    ui.Settle();
    EXPECT_TRUE(window->TakeReceived().empty());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ui.Call([&] { return window->workspace.GetSkinGeneration(); }), 2);
}

TEST_F(WorkspaceWindowTest, ADestroyedWorkspaceIsNeverReached) {
    Open({L"panel"});
    // Made while the window still exists, since Request reads the workspace id from it. The id is
    // not given out again, so the request cannot reach a later workspace.
    auto request = Request();
    ui.Run([this] { window.reset(); });
    auto response = std::make_shared<DataCoreResponse>();
    std::weak_ptr<DataCoreResponse> watch = response;
    EXPECT_FALSE(DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, std::move(response))));
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorkspaceWindowTest, RecordsStillQueuedWhenTheWindowGoesAreFreedUndelivered) {
    Open({L"panel"});
    auto request = Request();
    std::weak_ptr<DataCoreResponse> watch;
    ui.Run([&] {
        // Posted from a worker while the window's thread is busy here: they wait in its queue.
        std::thread([&] {
            auto response = std::make_shared<DataCoreResponse>();
            watch = response;
            EXPECT_TRUE(DispatchToWorkspace(request.get(), MakeNotifyPayload(nullptr, std::move(response))));
        }).join();
        // The worker has ended and its own pointer was moved away, so only the queued record keeps
        // the response alive.
        EXPECT_FALSE(watch.expired());
        EXPECT_TRUE(window->TakeReceived().empty());
        window.reset();
        // Checked before the UI thread returns to its queue: the end of the window freed the
        // record, not a later delivery.
        EXPECT_TRUE(watch.expired());
    });
}

TEST_F(WorkspaceWindowTest, BuildsTemplatesWithTheirRootClassTagsDefaultsAndNamedControls) {
    Open({L"panel", L"plain", L"label_root"});
    ui.Run([this] {
        CContainerBase* panel = window->Container(L"panel");
        CContainerBase* plain = window->Container(L"plain");
        CContainerBase* labelRoot = window->Container(L"label_root");
        // A failed ASSERT leaves only this lambda, which is enough to keep the lines below from
        // using a null container.
        ASSERT_TRUE(panel && plain && labelRoot);
        EXPECT_EQ(window->root->GetCount(), 3);

        CControlUI* root = panel->GetRoot();
        EXPECT_STREQ(root->GetClass(), L"VerticalLayoutUI");
        EXPECT_EQ(root->GetParent(), window->root);
        EXPECT_EQ(root->GetBkColor(), 0xFF112233u);  // the element's default list
        EXPECT_EQ(root->GetName(), L"panelRoot");
        EXPECT_EQ(panel->GetWorkspace(), &window->workspace);
        EXPECT_EQ(panel->GetWorkspaceId(), window->workspace.GetId());
        EXPECT_EQ(panel->GetTemplateName(), L"panel");
        EXPECT_NE(panel->GetTag(), 0);
        // The container's tag is also set on its root control; that is how a notification from a
        // control below finds its container.
        EXPECT_EQ(static_cast<int32_t>(root->GetTag()), panel->GetTag());
        // Tags are given in the order of building, so the three containers have consecutive ones.
        EXPECT_EQ(plain->GetTag(), panel->GetTag() + 1);
        EXPECT_EQ(labelRoot->GetTag(), panel->GetTag() + 2);

        // Named controls without regard to case, the root included; styles reached the children.
        EXPECT_EQ(panel->FindControl(L"PANELROOT"), root);
        auto* go = static_cast<DuiLib::CLabelUI*>(panel->FindControl(L"btngo"));
        ASSERT_NE(go, nullptr);
        // The template gives the button only style="red"; the colour shows that the name was
        // replaced by the style's attribute list from the skin.
        EXPECT_EQ(go->GetTextColor(), 0xFFFF0000u);
        EXPECT_EQ(panel->FindControl(L"lblTitle")->GetText(), L"title");
        // That control belongs to the "plain" container; a search stays below its own root
        // although both roots share one parent.
        EXPECT_EQ(panel->FindControl(L"inner"), nullptr);
        EXPECT_EQ(panel->FindControl(L""), nullptr);

        // A root class the factory does not know, or one that holds no items, is a plain container.
        EXPECT_STREQ(plain->GetRoot()->GetClass(), L"ContainerUI");
        EXPECT_NE(plain->FindControl(L"inner"), nullptr);
        EXPECT_STREQ(labelRoot->GetRoot()->GetClass(), L"ContainerUI");
        EXPECT_EQ(labelRoot->GetRoot()->GetName(), L"notContainer");
        EXPECT_NE(labelRoot->FindControl(L"child"), nullptr);

        // Taken out and deleted at once; the parent keeps destroying its other items.
        RemoveAndDeleteControl(panel->FindControl(L"lblTitle"));
        EXPECT_EQ(panel->FindControl(L"lblTitle"), nullptr);
        // The parent destroys its items only while this flag is on. If the removal left it off,
        // the button and the list would leak when the root goes.
        EXPECT_TRUE(static_cast<DuiLib::CContainerUI*>(root)->IsAutoDestroy());
    });
}

TEST_F(WorkspaceWindowTest, RefusesMissingBrokenEmptyAndAlreadyBuiltTemplates) {
    Open({L"panel"});
    ui.Run([this] {
        CWorkspace& ws = window->workspace;
        // "Panel" differs from the template that was built only in case and is refused as well.
        for (const wchar_t* name : {L"missing", L"broken", L"Panel", L""}) {
            // Lives on the stack, which works only because a failed build leaves ownership with
            // the caller; a workspace that kept it would delete it a second time.
            CContainerBase container;
            EXPECT_FALSE(ws.BuildContainer(&container, name)) << name;
            EXPECT_EQ(container.GetRoot(), nullptr);
        }
        EXPECT_FALSE(ws.BuildContainer(nullptr, L"panel"));
        // The workspace already owns this container and its root is in the window's tree; a second
        // build would give it two owners.
        EXPECT_FALSE(ws.BuildContainer(window->Container(L"panel"), L"panel"));
        // Still only the root from opening the window, so a failed build leaves no half-made
        // controls behind.
        EXPECT_EQ(window->root->GetCount(), 1);
        EXPECT_EQ(ws.GetContainers().size(), 1u);

        // Neither an unattached workspace nor one without a skin builds anything.
        CWorkspace bare;
        CContainerBase container;
        EXPECT_FALSE(bare.ApplySkin(&window->skin));
        EXPECT_FALSE(bare.BuildContainer(&container, L"panel"));
        CSkin unloaded;
        EXPECT_FALSE(ws.ApplySkin(&unloaded));
        EXPECT_FALSE(ws.ApplySkin(nullptr));
    });
}

TEST_F(WorkspaceWindowTest, AppliesTheStyleFilesFontsAndAppliedAgainReplacesThem) {
    Open({L"panel"});
    ui.Run([this] {
        DuiLib::CPaintManagerUI& pm = window->pm;
        const DuiLib::TFontInfo* def = pm.GetDefaultFontInfo();
        // Size 18 belongs to font 5, whose default="TRUE" is therefore read without regard to
        // case.
        EXPECT_EQ(def->iSize, 18);
        const DuiLib::TFontInfo* one = pm.GetFontInfo(1);
        EXPECT_EQ(one->iSize, 14);
        EXPECT_TRUE(one->bBold);
        const DuiLib::TFontInfo* two = pm.GetFontInfo(2);
        EXPECT_EQ(two->sFontName, L"SimSun");
        EXPECT_EQ(two->iSize, 12);  // no size given
        // Without an id, with a negative one or without a face the element is ignored.
        EXPECT_EQ(pm.GetFontInfo(4), def);
        EXPECT_EQ(pm.GetFontInfo(-3), def);
        EXPECT_EQ(pm.GetStyle(L"red"), L"textcolor='#FFFF0000'");

        auto* list = static_cast<DuiLib::CContainerUI*>(window->Container(L"panel")->FindControl(L"list"));
        ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
        EXPECT_EQ(list->GetVerticalScrollBar()->GetThickness(), 6);

        // The workspace keeps a plain pointer to the applied skin, so this local one has to be
        // replaced before the function ends; the last ApplySkin below does that.
        CSkin other;
        ASSERT_TRUE(other.Load(SkinFolder("other").c_str()));
        ASSERT_TRUE(window->workspace.ApplySkin(&other));
        EXPECT_EQ(window->workspace.GetSkinGeneration(), 2);
        EXPECT_EQ(window->workspace.GetSkin(), &other);
        EXPECT_EQ(pm.GetFontInfo(1)->iSize, 22);
        EXPECT_FALSE(pm.GetFontInfo(1)->bBold);
        // The new style file has no font 2, and the fonts of the earlier skin were removed, so the
        // id falls back to the default. The default is asked for again because `def` was taken
        // before the fonts were replaced.
        EXPECT_EQ(pm.GetFontInfo(2), pm.GetDefaultFontInfo());
        // Scroll bars are made anew with the new default list.
        ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
        // The list control itself survives the new skin, but its scroll bar does not, so the bar
        // is fetched again and not kept from above. Its width went from 6 to 9.
        EXPECT_EQ(list->GetVerticalScrollBar()->GetThickness(), 9);
        ASSERT_TRUE(window->workspace.ApplySkin(&window->skin));
    });
}

TEST_F(WorkspaceWindowTest, AControlsNotificationReachesTheContainerOfItsNearestTaggedAncestor) {
    Open({L"panel", L"plain"});
    int32_t panelTag = 0;
    ui.Run([&] {
        CContainerBase* panel = window->Container(L"panel");
        panelTag = panel->GetTag();
        window->pm.SendNotify(panel->FindControl(L"btnGo"), L"click");
        // The row has no tag of its own and neither has the list around it, so the search climbs
        // two levels to the root of the panel.
        window->pm.SendNotify(panel->FindControl(L"row"), L"click");

        // Outside every container, or below a tag that names no container of this workspace.
        auto* loose = new DuiLib::CLabelUI;
        window->root->Add(loose);
        window->pm.SendNotify(loose, L"click");
        CControlUI* inner = window->Container(L"plain")->FindControl(L"inner");
        // The nearest tag decides. This one sits below the root of "plain" and matches no
        // container, so the click is dropped and does not climb on to "plain".
        inner->SetTag(123456789);
        window->pm.SendNotify(inner, L"click");
    });
    auto got = window->TakeReceived();
    // Four clicks were sent; the two from the loose label and from the retagged control are
    // missing.
    ASSERT_EQ(got.size(), 2u);
    for (const Received& r : got) {
        EXPECT_EQ(r.workspaceId, window->workspace.GetId());
        EXPECT_EQ(r.key, panelTag);
        EXPECT_EQ(r.skinGeneration, 1);
        // Request type 0 marks a container notification; its key is then the container's tag and
        // not a subscriber key.
        EXPECT_EQ(r.requestType, 0);
        EXPECT_FALSE(r.hasPayload);
    }
}

}  // namespace
