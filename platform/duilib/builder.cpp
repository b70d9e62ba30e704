/*
 * Builds a tree of controls from a skin document. Create loads the XML, has SetUpWindow apply the
 * settings of a "Window" root, and then builds the root control. BuildElement and BuildChildren
 * call each other down the tree, so a control has its attributes and its own children before it is
 * added to its parent. A control that its parent refuses is deleted here, so the caller never has
 * to free one that failed.
 */
#include "platform/duilib/builder.h"

#include "platform/duilib/attributes.h"
#include "platform/duilib/container.h"
#include "platform/duilib/factory.h"
#include "platform/duilib/manager.h"
#include "platform/win/debug.h"
#include "platform/win/window.h"

namespace DuiLib {

namespace {

bool IsWindowSetUp(LPCTSTR name) {
    return EqualsNoCase(name, L"Font") || EqualsNoCase(name, L"Style") || EqualsNoCase(name, L"Default");
}

// Null stands both for no control and for one without the container interface, so callers need a
// single test.
IContainerUI* ContainerOf(CControlUI* control) {
    return control ? static_cast<IContainerUI*>(control->GetInterface(L"IContainer")) : nullptr;
}

}  // namespace

CControlUI* CDialogBuilder::Create(LPCTSTR xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
    const wchar_t* p = xml ? xml : L"";
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') ++p;
    // The first character after blanks decides: "<" means XML text, anything else a file name that
    // is appended to the resource path. A null `xml` is treated as an empty file name.
    const bool loaded =
        *p == L'<' ? m_xml.Load(p) : m_xml.LoadFromFile((CPaintManagerUI::GetResourcePath() + p).GetData());
    if (!loaded) {
        CDuiString line;
        line.Format(L"[DuiLib] skin not built: %ls\n", m_xml.GetLastErrorMessage());
        win::OutputDebugStringW(line);
        return nullptr;
    }
    return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
    CMarkupNode node = m_xml.GetRoot();
    if (!node.IsValid()) return nullptr;
    if (EqualsNoCase(node.GetName(), L"Window")) {
        // Comes before any control is built, because attributes and default lists are looked up in
        // the manager while elements are being made.
        SetUpWindow(node, manager);
        // Only the leading set-up elements are skipped to find the root control. SetUpWindow reads
        // those further down as well, but a second control element is ignored.
        CMarkupNode child = node.GetChild();
        while (child.IsValid() && IsWindowSetUp(child.GetName())) child = child.GetSibling();
        node = child;
        // The window's settings stay applied even though there is no control to return.
        if (!node.IsValid()) return nullptr;
    }
    CControlUI* control = BuildElement(node, manager, callback);
    if (!control || !parent) return control;
    IContainerUI* container = ContainerOf(parent);
    // Once Add succeeds the control belongs to the parent, and the returned pointer is just a
    // reference to it.
    if (!container || !container->Add(control)) {
        delete control;
        return nullptr;
    }
    return control;
}

CControlUI* CDialogBuilder::BuildChildren(const CMarkupNode& node, CControlUI* parent,
                                          CPaintManagerUI* manager, IDialogBuilderCallback* callback) {
    IContainerUI* container = ContainerOf(parent);
    if (!container) return nullptr;
    CControlUI* last = nullptr;
    for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
        CControlUI* control = BuildElement(child, manager, callback);
        // An unknown element is left out with its whole subtree, and building goes on with its
        // next sibling.
        if (!control) continue;
        if (!container->Add(control)) {
            delete control;
            continue;
        }
        last = control;
    }
    return last;
}

CControlUI* CDialogBuilder::BuildElement(const CMarkupNode& node, CPaintManagerUI* manager,
                                         IDialogBuilderCallback* callback) {
    CDuiString className;
    // "Button" becomes "CButtonUI" for the factory, while the callback below gets the bare
    // "Button".
    className.Format(L"C%lsUI", node.GetName());
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(className);
    if (!control && callback) control = callback->CreateControl(node.GetName());
    if (!control) {
        CDuiString line;
        line.Format(L"[DuiLib] no control class for element \"%ls\"\n", node.GetName());
        win::OutputDebugStringW(line);
        return nullptr;
    }
    if (manager) {
        // Bound first, so attributes can reach the manager's fonts, styles and lists.
        control->SetManager(manager, nullptr, false);
        // Applied before the loop below, so the element's own value comes last where both set the
        // same attribute.
        const CDuiString defaults = manager->GetDefaultAttributeList(node.GetName());
        if (!defaults.IsEmpty()) control->ApplyAttributeList(defaults);
    }
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
        control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
    }
    // If the control is not a container, BuildChildren returns at once and the child elements are
    // dropped without a log line.
    if (node.HasChildren()) BuildChildren(node, control, manager, callback);
    return control;
}

void CDialogBuilder::SetUpWindow(const CMarkupNode& window, CPaintManagerUI* manager) {
    // Without a manager the window's settings are skipped, but Create still builds the controls.
    if (!manager) return;
    SIZE size;
    // `size` has no value until ParseSize succeeds, so that test has to come first.
    if (detail::ParseSize(window.GetAttributeValue(L"size"), &size) && manager->GetPaintWindow()) {
        const SIZE scaled = manager->ScaleSize(size);
        // The flags make the call ignore the null window and the position 0, 0, so the size alone
        // changes.
        win::SetWindowPos(manager->GetPaintWindow(), HWND(), 0, 0, scaled.cx, scaled.cy,
                          win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
    // The attribute's presence is tested first, because a missing one would otherwise read as
    // false and switch layering off.
    if (window.HasAttribute(L"layered"))
        manager->SetLayered(detail::ParseBool(window.GetAttributeValue(L"layered")));
    for (CMarkupNode node = window.GetChild(); node.IsValid(); node = node.GetSibling()) {
        const bool shared = detail::ParseBool(node.GetAttributeValue(L"shared"));
        if (EqualsNoCase(node.GetName(), L"Font")) {
            // A missing or malformed number leaves these defaults: the size falls back to 12,
            // while the id of -1 makes the entry be skipped below.
            int id = -1;
            int fontSize = 12;
            detail::ParseInt(node.GetAttributeValue(L"id"), &id);
            detail::ParseInt(node.GetAttributeValue(L"size"), &fontSize);
            const LPCTSTR face = node.GetAttributeValue(L"name");
            const bool bold = detail::ParseBool(node.GetAttributeValue(L"bold"));
            const bool underline = detail::ParseBool(node.GetAttributeValue(L"underline"));
            const bool italic = detail::ParseBool(node.GetAttributeValue(L"italic"));
            const bool strikeout = detail::ParseBool(node.GetAttributeValue(L"strikeout"));
            // Also passes over the "default" test, so a font without a valid id and a face name
            // can't become the default font.
            if (id < 0 || !*face) continue;
            manager->AddFont(id, face, fontSize, bold, underline, italic, strikeout, shared);
            if (detail::ParseBool(node.GetAttributeValue(L"default"))) {
                manager->SetDefaultFont(face, fontSize, bold, underline, italic, strikeout, shared);
            }
        } else if (EqualsNoCase(node.GetName(), L"Style")) {
            if (*node.GetAttributeValue(L"name")) {
                manager->AddStyle(node.GetAttributeValue(L"name"), node.GetAttributeValue(L"value"), shared);
            }
        } else if (EqualsNoCase(node.GetName(), L"Default")) {
            if (*node.GetAttributeValue(L"name")) {
                manager->AddDefaultAttributeList(node.GetAttributeValue(L"name"),
                                                 node.GetAttributeValue(L"value"), shared);
            }
        }
    }
}

}  // namespace DuiLib
