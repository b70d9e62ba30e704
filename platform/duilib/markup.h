// The kit's XML reader: a whole text parsed into elements with attributes, walked through
// nodes (root, children, siblings, names, attributes). Element and attribute names are matched
// without regard to letter case, as the kit's skins are written.
//
// A node is valid while its CMarkup lives and has not loaded another text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/string.h"

namespace DuiLib {

class CMarkup;
namespace detail {
struct MarkupDocument;
}

class CMarkupNode {
public:
    CMarkupNode() = default;

    bool IsValid() const { return doc_ != nullptr; }
    CMarkupNode GetParent() const;
    CMarkupNode GetSibling() const;
    CMarkupNode GetChild() const;
    // The first child element of that name.
    CMarkupNode GetChild(LPCTSTR name) const;
    bool HasSiblings() const;
    bool HasChildren() const;

    // Empty texts for an invalid node.
    LPCTSTR GetName() const;
    // The element's character data (entities decoded, CDATA included).
    LPCTSTR GetValue() const;

    bool HasAttributes() const { return GetAttributeCount() > 0; }
    bool HasAttribute(LPCTSTR name) const;
    int GetAttributeCount() const;
    // By position, in document order; empty outside the range.
    LPCTSTR GetAttributeName(int index) const;
    LPCTSTR GetAttributeValue(int index) const;
    // By name; empty when the element has no such attribute.
    LPCTSTR GetAttributeValue(LPCTSTR name) const;

private:
    friend class CMarkup;
    using Document = detail::MarkupDocument;
    CMarkupNode(const Document* doc, int element) : doc_(doc), element_(element) {}
    const Document* doc_ = nullptr;
    int element_ = -1;
};

class CMarkup {
public:
    CMarkup();
    explicit CMarkup(LPCTSTR xml);
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // Parses a whole text: one root element, with an optional declaration, comments,
    // processing instructions and a document type without internal subset around it.
    bool Load(LPCTSTR xml);
    // Reads a UTF-8 file (a byte-order mark is allowed) at a program path and parses it.
    bool LoadFromFile(LPCTSTR path);
    void Release();
    bool IsValid() const { return doc_ != nullptr; }
    CMarkupNode GetRoot() const;

    // Why the last load failed ("line 3: ..."); empty after a success.
    LPCTSTR GetLastErrorMessage() const { return error_.GetData(); }

    // Files larger than this are not skins.
    static constexpr size_t kMaxFileBytes = size_t{8} << 20;
    // Deeper nesting is refused rather than followed.
    static constexpr int kMaxDepth = 256;

private:
    std::unique_ptr<detail::MarkupDocument> doc_;
    CDuiString error_;
};

}  // namespace DuiLib
