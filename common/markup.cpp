/*
 * Keeps an XML document as wide text and as a pugixml tree, with a cursor of three nodes moving
 * over the tree. Load picks the plain file or the encrypted twin and passes the decoded text to
 * SetDoc, which parses it and resets the cursor. FindElem, IntoElem and OutOfElem then move the
 * cursor, and the getters read from its main node. Text crosses to UTF-8 for pugixml and back to
 * wide strings for callers.
 */
#include "common/markup.h"

#include <pugixml.hpp>

#include <cstring>

#include "common/encrypted_file_reader.h"
#include "common/file_bytes.h"
#include "platform/win/codepage.h"
#include "platform/win/files.h"

// The three nodes are handles into doc, so resetting or reloading doc must be followed by
// ResetPos.
struct CMarkup::Impl {
    std::wstring text;
    pugi::xml_document doc;
    pugi::xml_node parent;  // the document node at the top level
    pugi::xml_node main;
    pugi::xml_node child;
};

namespace {

bool EndsWithKq(const std::wstring& path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, L".kq") == 0;
}

// Whitespace-only text is kept where it is an element's whole content, so a value of
// spaces reads back as it stands; between elements it is dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

}  // namespace

CMarkup::CMarkup() : impl_(std::make_unique<Impl>()) {
    ResetPos();
}
CMarkup::~CMarkup() = default;
CMarkup::CMarkup(CMarkup&&) noexcept = default;
CMarkup& CMarkup::operator=(CMarkup&&) noexcept = default;

bool CMarkup::Load(const std::wstring& path) {
    std::wstring encrypted = path;
    if (!EndsWithKq(path)) {
        win::DWORD attributes = win::GetFileAttributesW(path.c_str());
        if (attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY)) {
            std::string bytes;
            // Once a plain file exists, a failure to read or parse it is final; the twin is not
            // tried.
            if (!ReadFileBytes(path, bytes)) {
                SetDoc(std::wstring());
                return false;
            }
            return SetDoc(win::Utf8ToWideStrict(bytes));
        }
        encrypted += L".kq";
    }
    std::wstring text;
    // Parsing is part of the test for each form. Block decryption has no tag, so a wrong key can
    // still yield bytes, and it is the parser that turns them down.
    if (EncryptedFileReader::ReadSealedText(encrypted, text) && SetDoc(text)) return true;
    if (EncryptedFileReader::ReadBlocksText(encrypted, text) && SetDoc(text)) return true;
    SetDoc(std::wstring());
    return false;
}

bool CMarkup::SetDoc(const std::wstring& doc) {
    Impl& d = *impl_;
    d.text = doc;
    if (!d.text.empty() && d.text.front() == L'\uFEFF') d.text.erase(0, 1);
    d.doc.reset();
    ResetPos();
    if (d.text.empty()) return false;
    std::string utf8 = win::WideToUtf8Strict(d.text);
    // load_buffer parses a copy of its own, so the tree does not depend on the local utf8 string.
    pugi::xml_parse_result r =
        d.doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    // The tree is emptied on failure but the text stays, so GetDoc still returns what was refused.
    if (!r || !d.doc.document_element()) {
        d.doc.reset();
        ResetPos();
        return false;
    }
    return true;
}

const std::wstring& CMarkup::GetDoc() const {
    return impl_->text;
}

bool CMarkup::FindElem(const std::wstring& name) {
    Impl& d = *impl_;
    std::string wanted = win::WideToUtf8Strict(name);
    pugi::xml_node n = d.main ? d.main.next_sibling() : d.parent.first_child();
    for (; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (wanted.empty() || std::strcmp(n.name(), wanted.c_str()) == 0) {
            d.main = n;
            d.child = pugi::xml_node();
            return true;
        }
    }
    return false;
}

bool CMarkup::IntoElem() {
    Impl& d = *impl_;
    if (!d.main) return false;
    d.parent = d.main;
    // After OutOfElem the child is the element just left, so going in again resumes there; after a
    // FindElem it is null and the next find starts at the first child.
    d.main = d.child;
    d.child = pugi::xml_node();
    return true;
}

bool CMarkup::OutOfElem() {
    Impl& d = *impl_;
    if (d.parent == d.doc) return false;
    d.child = d.main;
    d.main = d.parent;
    d.parent = d.parent.parent();
    return true;
}

void CMarkup::ResetPos() {
    Impl& d = *impl_;
    d.parent = d.doc;
    d.main = pugi::xml_node();
    d.child = pugi::xml_node();
}

std::wstring CMarkup::GetTagName() const {
    return impl_->main ? win::Utf8ToWideStrict(impl_->main.name()) : std::wstring();
}

std::wstring CMarkup::GetData() const {
    const pugi::xml_node& main = impl_->main;
    if (!main || main.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
        return std::wstring();
    }
    std::string text;
    for (pugi::xml_node n = main.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    }
    return win::Utf8ToWideStrict(text);
}

std::wstring CMarkup::GetAttrib(const std::wstring& name) const {
    if (!impl_->main || name.empty()) return std::wstring();
    // A missing attribute is a null handle whose value is "", so it cannot be told from an empty
    // one.
    return win::Utf8ToWideStrict(impl_->main.attribute(win::WideToUtf8Strict(name).c_str()).value());
}
