// The encrypted twins of the configuration files and the XML kit that reads them.
// First byte: 0 the rest is the ".kq" file as it is; 1 the rest sealed with the run's key;
// 2 the rest block-encrypted (its last byte is the padding count). A fuzzer cannot forge the
// tag or the block key, so forms 1 and 2 carry it through to the decrypted text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/encrypted_file_reader.h"
#include "common/encrypted_testing.h"
#include "common/markup.h"
#include "fuzz/fuzz_support.h"

namespace {

void Walk(CMarkup& xml, int depth) {
    while (xml.FindElem()) {
        (void)(xml.GetTagName() + xml.GetData() + xml.GetAttrib(L"id") + xml.GetAttrib(L"code"));
        if (depth < 8 && xml.IntoElem()) {
            Walk(xml, depth + 1);
            xml.OutOfElem();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kq_fixtures::ScopedKeys* keys = new kq_fixtures::ScopedKeys();  // for the whole run
    static auto& folder = fuzz_support::Folder();
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    switch (data[0] % 3) {
        case 0: file = body; break;
        case 1: file = kq_fixtures::Seal(body, keys->sealed()); break;
        default: {
            std::string blocks = body;
            blocks.resize((blocks.size() + 15) / 16 * 16, '\0');
            if (!blocks.empty()) file = kq_fixtures::EncryptBlocks(blocks, keys->block());
            break;
        }
    }
    folder.Write("Config/f.xml.kq", file);
    std::string plain;
    EncryptedFileReader::ReadFile(L"Config\\f.xml.kq", plain);
    std::wstring text;
    EncryptedFileReader::ReadSealedText(L"Config\\f.xml.kq", text);
    EncryptedFileReader::ReadBlocksText(L"Config\\f.xml.kq", text);
    CMarkup xml;
    if (xml.Load(L"Config\\f.xml")) Walk(xml, 0);
    // The plain form of the same text goes through the kit directly.
    CMarkup doc;
    if (doc.SetDoc(std::wstring(body.begin(), body.end()))) Walk(doc, 0);
    return 0;
}
