// The XML builder: elements to controls. An element named N makes a control of the factory's
// class "CNUI" (or, failing that, what the builder callback makes of N); the manager's
// default attribute list for N applies first, then the element's attributes in order; child
// elements of a container element become its items.
//
// A document whose root element is "Window" sets the window up from its attributes ("size")
// and its "Font", "Style" and "Default" children; its first other child is the root control.
#pragma once

#include "platform/duilib/control.h"
#include "platform/duilib/markup.h"

namespace DuiLib {

class CPaintManagerUI;

class IDialogBuilderCallback {
public:
    // A control for an element the factory does not know, or null.
    virtual CControlUI* CreateControl(LPCTSTR className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
public:
    // `xml` is an XML text (it begins with "<") or a file name below the resource folder.
    // Returns the root control (owned by the caller, or added to `parent`), null on failure.
    CControlUI* Create(LPCTSTR xml, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds again from the document loaded last.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);
    // Builds the child elements of `node` into `parent` (a container); returns the last
    // control made, or null when none was.
    CControlUI* BuildChildren(const CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager,
                              IDialogBuilderCallback* callback = nullptr);

    CMarkup* GetMarkup() { return &m_xml; }
    LPCTSTR GetLastErrorMessage() const { return m_xml.GetLastErrorMessage(); }

private:
    // One element and its subtree; null when its class is unknown.
    CControlUI* BuildElement(const CMarkupNode& node, CPaintManagerUI* manager,
                             IDialogBuilderCallback* callback);
    void SetUpWindow(const CMarkupNode& window, CPaintManagerUI* manager);

    CMarkup m_xml;
};

}  // namespace DuiLib
