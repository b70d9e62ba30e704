/*
 * Turns XML-like text into a flat, index-linked table of elements and offers read-only access to
 * it. Loading a file checks its size, drops a leading byte order mark and widens the bytes, then
 * takes the same path as loading from memory: a Parser fills a fresh document, which CMarkup keeps
 * only if the whole text was accepted. CMarkupNode is a light handle, a document pointer plus an
 * element index, and it moves through the tree by following the stored links. Handles and the
 * strings they return point into the document, so they are valid only until the owning CMarkup is
 * released, loaded again or destroyed.
 */
#include "platform/duilib/markup.h"

#include <cstdio>
#include <cwctype>

#include "platform/win/codepage.h"
#include "platform/win/files.h"

namespace DuiLib {

// Elements are stored in the order of their start tags and refer to each other by index, because
// pointers would break when the vector grows. An index of -1 means there is no such element. For
// <a><b/><c/></a>, a is 0, b is 1 and c is 2; a has firstChild 1 and lastChild 2, b has next 2,
// and c has next -1.
struct detail::MarkupDocument {
    struct Element {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> attributes;
        // All character data directly inside the element, joined across its children:
        // <a>x<b/>y</a> gives "xy" for a. White space is kept as written.
        std::wstring text;
        int parent = -1;
        int firstChild = -1;
        // Lets a new child be linked at the end without walking the sibling chain.
        int lastChild = -1;
        int next = -1;
    };
    std::vector<Element> elements;  // elements[0] is the root
};

namespace {

using Document = detail::MarkupDocument;

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Every character above 0x7F is accepted, so names in other scripts pass without a table of
// ranges.
bool IsNameStart(wchar_t c) {
    return std::iswalpha(static_cast<wint_t>(c)) || c == L'_' || c == L':' || c > 0x7F;
}

bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || std::iswdigit(static_cast<wint_t>(c)) || c == L'-' || c == L'.';
}

// One pass over the text; every read is bounded by its end.
class Parser {
public:
    Parser(const std::wstring& text, Document* doc) : s_(text), doc_(doc) {}

    // Accepts the text only if it holds exactly one root element. On failure the document may be
    // partly filled, so the caller has to discard it.
    bool Run() {
        SkipSpace();
        if (!Prolog()) return false;
        if (!Peek(L"<") || Peek(L"</")) return Fail(L"no root element");
        if (!Element()) return false;
        // After the root only comments, processing instructions and white space.
        for (;;) {
            SkipSpace();
            if (pos_ >= s_.size()) return true;
            if (Peek(L"<!--")) {
                if (!Comment()) return false;
            } else if (Peek(L"<?")) {
                if (!Instruction()) return false;
            } else {
                return Fail(L"text after the root element");
            }
        }
    }

    const std::wstring& error() const { return error_; }

private:
    bool Fail(const wchar_t* why) {
        int line = 1;
        for (size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == L'\n';
        wchar_t buffer[160];
        std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"line %d: %ls", line, why);
        error_ = buffer;
        return false;
    }

    // Can be called with pos_ at the very end: compare then sees fewer characters than the token
    // has and reports a mismatch instead of reading past the text.
    bool Peek(const wchar_t* token) const { return s_.compare(pos_, std::wcslen(token), token) == 0; }

    void SkipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }

    // Moves past the next `end`; false when the text ends first.
    bool SkipPast(const wchar_t* end) {
        // pos_ stays put when nothing is found, so the error for an unterminated comment or
        // instruction names the line where it opens.
        const size_t at = s_.find(end, pos_);
        if (at == std::wstring::npos) return false;
        pos_ = at + std::wcslen(end);
        return true;
    }

    bool Prolog() {
        for (;;) {
            SkipSpace();
            if (Peek(L"<?")) {
                if (!Instruction()) return false;
            } else if (Peek(L"<!--")) {
                if (!Comment()) return false;
            } else if (Peek(L"<!DOCTYPE")) {
                const size_t close = s_.find(L'>', pos_);
                const size_t subset = s_.find(L'[', pos_);
                if (close == std::wstring::npos) return Fail(L"unterminated document type");
                // A '[' before the closing '>' opens an internal subset, which is refused;
                // entities can therefore not be declared in the text. With no '[' at all, subset
                // is npos, the largest value, and the test is false. A '[' after the '>' belongs
                // to later text.
                if (subset < close) return Fail(L"document type with an internal subset");
                pos_ = close + 1;
            } else {
                return true;
            }
        }
    }

    bool Instruction() { return SkipPast(L"?>") || Fail(L"unterminated processing instruction"); }
    bool Comment() { return SkipPast(L"-->") || Fail(L"unterminated comment"); }

    bool Name(std::wstring* out) {
        if (pos_ >= s_.size() || !IsNameStart(s_[pos_])) return Fail(L"name expected");
        const size_t start = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
        out->assign(s_, start, pos_ - start);
        return true;
    }

    // Decodes an entity at pos_ (on '&') and appends it.
    bool Entity(std::wstring* out) {
        const size_t semi = s_.find(L';', pos_);
        // Limits a reference to 11 characters between '&' and ';', so a stray '&' is reported here
        // instead of swallowing text up to some distant semicolon. The longest hexadecimal
        // reference without leading zeros, &#x10FFFF;, has 8.
        if (semi == std::wstring::npos || semi - pos_ > 12) return Fail(L"bad entity");
        const std::wstring name = s_.substr(pos_ + 1, semi - pos_ - 1);
        pos_ = semi + 1;
        // The decoded character goes straight to the output and is not scanned again, so &amp;lt;
        // yields the four characters "&lt;" and not '<'.
        if (name == L"lt") return out->push_back(L'<'), true;
        if (name == L"gt") return out->push_back(L'>'), true;
        if (name == L"amp") return out->push_back(L'&'), true;
        if (name == L"quot") return out->push_back(L'"'), true;
        if (name == L"apos") return out->push_back(L'\''), true;
        if (name.size() >= 2 && name[0] == L'#') {
            const bool hex = name[1] == L'x' || name[1] == L'X';
            const std::wstring digits = name.substr(hex ? 2 : 1);
            if (digits.empty()) return Fail(L"bad character reference");
            unsigned long value = 0;
            for (wchar_t c : digits) {
                // Letters count as digits only after the x prefix: &#x41; gives 4 * 16 + 1 = 65,
                // 'A', while &#4A; is rejected.
                const int d = std::iswdigit(static_cast<wint_t>(c)) ? c - L'0'
                              : hex && c >= L'a' && c <= L'f'       ? c - L'a' + 10
                              : hex && c >= L'A' && c <= L'F'       ? c - L'A' + 10
                                                                    : -1;
                if (d < 0) return Fail(L"bad character reference");
                value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                // Checked after every digit, so value is at most 0x10FFFF before the next
                // multiplication and cannot overflow however many digits follow.
                if (value > 0x10FFFF) return Fail(L"character reference out of range");
            }
            // A zero character would cut short the strings that the nodes hand out as plain C
            // strings.
            if (value == 0) return Fail(L"character reference out of range");
            out->push_back(static_cast<wchar_t>(value));
            return true;
        }
        return Fail(L"unknown entity");
    }

    // White space is allowed on both sides of '='. Repeated names are not rejected: they are
    // stored in order, and a lookup by name finds the first.
    bool Attribute(Document::Element* e) {
        std::wstring name;
        if (!Name(&name)) return false;
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != L'=') return Fail(L"'=' expected after an attribute name");
        ++pos_;
        SkipSpace();
        if (pos_ >= s_.size() || (s_[pos_] != L'"' && s_[pos_] != L'\''))
            return Fail(L"quoted value expected");
        const wchar_t quote = s_[pos_++];
        std::wstring value;
        for (;;) {
            if (pos_ >= s_.size()) return Fail(L"unterminated attribute value");
            const wchar_t c = s_[pos_];
            // Only the quote that opened the value ends it; the other kind is ordinary text. An
            // entity such as &quot; is decoded in one step below, so its character never ends the
            // value.
            if (c == quote) break;
            if (c == L'<') return Fail(L"'<' in an attribute value");
            if (c == L'&') {
                if (!Entity(&value)) return false;
            } else {
                value.push_back(c);
                ++pos_;
            }
        }
        ++pos_;
        e->attributes.emplace_back(std::move(name), std::move(value));
        return true;
    }

    // Reads the start tag at pos_ (on '<'); adds the element under `parent`. Sets `*empty` for
    // a self-closing tag.
    bool StartTag(int parent, int* index, bool* empty) {
        ++pos_;
        Document::Element e;
        if (!Name(&e.name)) return false;
        e.parent = parent;
        for (;;) {
            // Remembers the position so that the check below can tell whether any white space was
            // skipped: a="1" b="2" passes, a="1"b="2" does not.
            const size_t before = pos_;
            SkipSpace();
            if (pos_ >= s_.size()) return Fail(L"unterminated start tag");
            if (Peek(L"/>")) {
                pos_ += 2;
                *empty = true;
                break;
            }
            if (s_[pos_] == L'>') {
                ++pos_;
                *empty = false;
                break;
            }
            if (pos_ == before) return Fail(L"white space expected between attributes");
            if (!Attribute(&e)) return false;
        }
        auto& els = doc_->elements;
        *index = static_cast<int>(els.size());
        // The element is added only once its whole tag has been read. This may move the vector's
        // storage, so the reference to the parent is taken afterwards, and references held by
        // callers are no longer valid.
        els.push_back(std::move(e));
        if (parent >= 0) {
            Document::Element& p = els[static_cast<size_t>(parent)];
            // Appends to the parent's chain: the previous last child points to the new one, or the
            // new one becomes firstChild when there was none.
            if (p.lastChild >= 0) {
                els[static_cast<size_t>(p.lastChild)].next = *index;
            } else {
                p.firstChild = *index;
            }
            p.lastChild = *index;
        }
        return true;
    }

    // The root element and everything inside it, with an explicit stack of open elements.
    bool Element() {
        // Holds the indices of the elements whose end tag is still to come, innermost last.
        // Nesting uses this vector and not the call stack, and the root is complete when it
        // becomes empty.
        std::vector<int> open;
        int index = -1;
        bool empty = false;
        if (!StartTag(-1, &index, &empty)) return false;
        if (empty) return true;
        open.push_back(index);
        while (!open.empty()) {
            // Fetched anew on each round, because StartTag can move the elements. Nothing may use
            // it after a StartTag call in the same round.
            Document::Element& current = doc_->elements[static_cast<size_t>(open.back())];
            if (pos_ >= s_.size()) return Fail(L"unexpected end of text");
            if (Peek(L"</")) {
                pos_ += 2;
                std::wstring name;
                if (!Name(&name)) return false;
                SkipSpace();
                if (pos_ >= s_.size() || s_[pos_] != L'>') return Fail(L"'>' expected");
                ++pos_;
                // An exact comparison, case included, unlike the lookups by name, which go through
                // EqualsNoCase.
                if (name != current.name) return Fail(L"end tag does not match its start tag");
                open.pop_back();
            } else if (Peek(L"<!--")) {
                if (!Comment()) return false;
            } else if (Peek(L"<![CDATA[")) {
                // Skips the 9 characters of "<![CDATA[". The content up to "]]>" is copied raw, so
                // '<' and '&' in it stay as they are.
                const size_t start = pos_ + 9;
                const size_t end = s_.find(L"]]>", start);
                if (end == std::wstring::npos) return Fail(L"unterminated CDATA section");
                current.text.append(s_, start, end - start);
                pos_ = end + 3;
            } else if (Peek(L"<?")) {
                if (!Instruction()) return false;
            } else if (s_[pos_] == L'<') {
                // Tested before the child is read, so a self-closing child is refused at the limit
                // too.
                if (static_cast<int>(open.size()) >= CMarkup::kMaxDepth)
                    return Fail(L"elements nested too deeply");
                const int parent = open.back();
                if (!StartTag(parent, &index, &empty)) return false;
                if (!empty) open.push_back(index);
            } else if (s_[pos_] == L'&') {
                std::wstring text;
                if (!Entity(&text)) return false;
                doc_->elements[static_cast<size_t>(open.back())].text += text;
            } else {
                current.text.push_back(s_[pos_++]);
            }
        }
        return true;
    }

    // Only a reference: the text must outlive the parser. The document receives copies and does
    // not depend on it.
    const std::wstring& s_;
    Document* doc_;
    size_t pos_ = 0;
    std::wstring error_;
};

// The common guard of the node methods: a missing document or an index out of range gives null,
// which they turn into an empty node, an empty string, zero or false.
const Document::Element* ElementOf(const Document* doc, int index) {
    if (!doc || index < 0 || static_cast<size_t>(index) >= doc->elements.size()) return nullptr;
    return &doc->elements[static_cast<size_t>(index)];
}

}  // namespace

// --- CMarkupNode ---------------------------------------------------------------------------

CMarkupNode CMarkupNode::GetParent() const {
    const auto* e = ElementOf(doc_, element_);
    return e && e->parent >= 0 ? CMarkupNode(doc_, e->parent) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetSibling() const {
    const auto* e = ElementOf(doc_, element_);
    return e && e->next >= 0 ? CMarkupNode(doc_, e->next) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild() const {
    const auto* e = ElementOf(doc_, element_);
    return e && e->firstChild >= 0 ? CMarkupNode(doc_, e->firstChild) : CMarkupNode();
}

// Searches direct children only and returns the first match in document order, or an empty node.
CMarkupNode CMarkupNode::GetChild(LPCTSTR name) const {
    for (CMarkupNode child = GetChild(); child.IsValid(); child = child.GetSibling()) {
        if (EqualsNoCase(child.GetName(), name)) return child;
    }
    return CMarkupNode();
}

// Looks forward only: in <a><b/><c/></a> it is true for b and false for c.
bool CMarkupNode::HasSiblings() const {
    return GetSibling().IsValid();
}

// Counts elements only; an element with nothing but text has no children.
bool CMarkupNode::HasChildren() const {
    return GetChild().IsValid();
}

LPCTSTR CMarkupNode::GetName() const {
    const auto* e = ElementOf(doc_, element_);
    return e ? e->name.c_str() : L"";
}

LPCTSTR CMarkupNode::GetValue() const {
    const auto* e = ElementOf(doc_, element_);
    return e ? e->text.c_str() : L"";
}

int CMarkupNode::GetAttributeCount() const {
    const auto* e = ElementOf(doc_, element_);
    return e ? static_cast<int>(e->attributes.size()) : 0;
}

LPCTSTR CMarkupNode::GetAttributeName(int index) const {
    const auto* e = ElementOf(doc_, element_);
    if (!e || index < 0 || index >= GetAttributeCount()) return L"";
    return e->attributes[static_cast<size_t>(index)].first.c_str();
}

LPCTSTR CMarkupNode::GetAttributeValue(int index) const {
    const auto* e = ElementOf(doc_, element_);
    if (!e || index < 0 || index >= GetAttributeCount()) return L"";
    return e->attributes[static_cast<size_t>(index)].second.c_str();
}

// Tells an absent attribute from one with an empty value, which GetAttributeValue reports alike.
bool CMarkupNode::HasAttribute(LPCTSTR name) const {
    const auto* e = ElementOf(doc_, element_);
    if (!e) return false;
    for (const auto& [n, v] : e->attributes) {
        if (EqualsNoCase(n.c_str(), name)) return true;
    }
    return false;
}

LPCTSTR CMarkupNode::GetAttributeValue(LPCTSTR name) const {
    const auto* e = ElementOf(doc_, element_);
    if (!e) return L"";
    for (const auto& [n, v] : e->attributes) {
        if (EqualsNoCase(n.c_str(), name)) return v.c_str();
    }
    return L"";
}

// --- CMarkup -------------------------------------------------------------------------------

CMarkup::CMarkup() = default;

// The result of Load is dropped here; after a failure GetRoot returns an empty node.
CMarkup::CMarkup(LPCTSTR xml) {
    Load(xml);
}

CMarkup::~CMarkup() = default;

void CMarkup::Release() {
    doc_.reset();
}

bool CMarkup::Load(LPCTSTR xml) {
    // The old document goes first, so nodes taken from it are invalid even if the new text is
    // rejected.
    Release();
    error_.Empty();
    if (!xml) {
        error_ = L"no text";
        return false;
    }
    const std::wstring text(xml);
    auto doc = std::make_unique<Document>();
    Parser parser(text, doc.get());
    if (!parser.Run()) {
        error_ = parser.error().c_str();
        return false;
    }
    // Reached only after a complete parse, so a partly filled document is never visible through
    // GetRoot.
    doc_ = std::move(doc);
    return true;
}

bool CMarkup::LoadFromFile(LPCTSTR path) {
    Release();
    error_.Empty();
    FILE* f = path ? win::_wfopen(path, L"rb") : nullptr;
    if (!f) {
        error_ = L"cannot open the file";
        return false;
    }
    std::string bytes;
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Tested before appending, so no more than kMaxFileBytes are ever held in bytes.
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(f);
            error_ = L"file too large";
            return false;
        }
        bytes.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before the file is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error_ = L"cannot read the file";
        return false;
    }
    // Skips the three bytes of a UTF-8 byte order mark, which would otherwise stand before the
    // first '<' as text. Files shorter than that simply compare unequal.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::wstring text = win::Utf8ToWideStrict(std::string_view(bytes).substr(start));
    // Load takes a zero-terminated string, so an embedded NUL would silently cut the text off at
    // that point.
    if (text.find(L'\0') != std::wstring::npos) {
        error_ = L"NUL in the text";
        return false;
    }
    return Load(text.c_str());
}

CMarkupNode CMarkup::GetRoot() const {
    // The root is element 0 because its start tag is the first one the parser stores.
    return doc_ && !doc_->elements.empty() ? CMarkupNode(doc_.get(), 0) : CMarkupNode();
}

}  // namespace DuiLib
