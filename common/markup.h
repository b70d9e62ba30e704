// The XML kit of the configuration files: a document and a position in it.
//
// The position is a main element, its parent and a child of the main element. FindElem
// looks among the parent's children after the main element (from the first when there is
// none); IntoElem makes the main element the parent; OutOfElem goes back up and leaves the
// element it came from as the child position. A failed find changes no position.
#pragma once

#include <memory>
#include <string>

class CMarkup {
public:
    CMarkup();
    ~CMarkup();
    CMarkup(CMarkup&&) noexcept;
    CMarkup& operator=(CMarkup&&) noexcept;
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // The plain file when it exists (UTF-8, with or without a byte-order mark); otherwise
    // its encrypted twin, the same name with ".kq" appended. A path that ends with ".kq" is
    // the encrypted file itself and is never read as a plain file.
    bool Load(const std::wstring& path);
    // Parses the text as the document; true when it is well-formed XML with an element.
    // The position is reset either way.
    bool SetDoc(const std::wstring& doc);
    const std::wstring& GetDoc() const;

    // Finds the next element named `name` (any element when it is empty) at the position's level.
    bool FindElem(const std::wstring& name = std::wstring());
    bool IntoElem();
    bool OutOfElem();
    // Back to the document level with no main element.
    void ResetPos();

    // Of the main element; empty when there is none.
    std::wstring GetTagName() const;
    // The element's text (character data and CDATA); empty for an element that holds
    // elements.
    std::wstring GetData() const;
    std::wstring GetAttrib(const std::wstring& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
