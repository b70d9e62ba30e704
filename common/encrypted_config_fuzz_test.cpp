// Random and damaged input for the encrypted reader and the XML kit: every outcome is a
// clean true or false, with nothing for the sanitizers to report.
#include <gtest/gtest.h>

#include <random>

#include "common/encrypted_file_reader.h"
#include "common/encrypted_testing.h"
#include "common/markup.h"
#include "testing/temp_program_folder.h"

using kq_fixtures::ScopedKeys;
using testing_support::TempProgramFolder;

namespace {

std::string RandomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Markup-like text from a small alphabet, so the parser gets deep into its states.
std::wstring RandomXml(std::mt19937& rng) {
    // The last piece is built with an explicit length, because a plain literal holding only a NUL
    // would convert to an empty string.
    static const std::wstring pieces[] = {
        L"<",   L">",     L"</",    L"/>",     L"a",      L"root",      L"=",   L"\"",
        L"'",   L" ",     L"&amp;", L"&#x",    L";",      L"<![CDATA[", L"]]>", L"<!--",
        L"-->", L"<?xml", L"?>",    L"\u4e2d", L"\uFEFF", L"<!DOCTYPE", L"\n",  std::wstring(1, L'\0')};
    std::wstring s;
    size_t n = rng() % 60;
    for (size_t i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return s;
}

// Makes 40 random moves and reads without looking at their results, so calls also arrive when
// there is no current element or the document failed to load.
void Walk(CMarkup& xml, std::mt19937& rng) {
    for (int step = 0; step < 40; ++step) {
        switch (rng() % 6) {
            case 0:
                xml.FindElem();
                break;
            case 1:
                xml.FindElem(L"a");
                break;
            case 2:
                xml.IntoElem();
                break;
            case 3:
                xml.OutOfElem();
                break;
            case 4:
                (void)xml.GetData();
                break;
            default:
                (void)(xml.GetTagName() + xml.GetAttrib(L"a"));
                break;
        }
    }
}

}  // namespace

TEST(EncryptedConfigFuzz, RandomAndTruncatedFilesFailCleanly) {
    TempProgramFolder prog;
    ScopedKeys keys;
    std::mt19937 rng(20240102);
    std::string out;
    for (int i = 0; i < 400; ++i) {
        // Every fourth file is 0 to 112 bytes in whole blocks, which gets non-empty ones past the
        // length check and into the block decryption; the others have 0 to 199 bytes.
        size_t n = i % 4 == 0 ? 16 * (rng() % 8) : rng() % 200;
        prog.Write("Config/f.xml.kq", RandomBytes(rng, n));
        // The result is not asserted: the block form carries no tag, so random whole blocks can
        // decrypt successfully.
        EncryptedFileReader::ReadFile(L"Config\\f.xml.kq", out);
        CMarkup xml;
        if (xml.Load(L"Config\\f.xml")) Walk(xml, rng);
    }

    const std::string doc = "<root><common><serverid>7</serverid></common></root>";
    const std::string sealed = kq_fixtures::Seal(doc, keys.sealed());
    const std::string blocks = kq_fixtures::EncryptBlocks(kq_fixtures::PadBlocks(doc), keys.block());
    for (const std::string& whole : {sealed, blocks}) {
        // Cut at 16, 32 or 48 bytes, the block form still has a valid length, so there the
        // incomplete XML has to make Load fail.
        for (size_t n = 0; n < whole.size(); ++n) {
            prog.Write("Config/t.xml.kq", whole.substr(0, n));
            CMarkup xml;
            EXPECT_FALSE(xml.Load(L"Config\\t.xml")) << n;
        }
        std::string flipped = whole;
        // The mask is 1 to 255, never 0, so the chosen byte really changes.
        flipped[rng() % flipped.size()] ^= static_cast<char>(1 + rng() % 255);
        prog.Write("Config/t.xml.kq", flipped);
        CMarkup xml;
        // Either outcome is allowed, since damage to the block form garbles only the 16 bytes of
        // one block and may leave XML that loads.
        if (xml.Load(L"Config\\t.xml")) Walk(xml, rng);
    }
}

TEST(EncryptedConfigFuzz, RandomXmlParsesOrFailsCleanly) {
    std::mt19937 rng(99);
    // The walk follows even when the text did not parse, to exercise the object in that state too.
    for (int i = 0; i < 3000; ++i) {
        CMarkup xml;
        xml.SetDoc(RandomXml(rng));
        Walk(xml, rng);
    }
}
