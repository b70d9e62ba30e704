/*
 * Checks the data file readers against real files in a temporary program folder, written as good
 * and damaged variants. The tables pair file bytes with the expected outcome, and outputs are
 * filled with recognisable values beforehand, so a test can tell whether a failed read cleared
 * them or left them alone. Record reads must clear their outputs, while proxy reads must keep what
 * the caller had. The field tests work on records in memory and place text right at the field and
 * record borders.
 */
#include "tray/runtime/local_data_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/encrypted_testing.h"
#include "common/utf16.h"
#include "platform/win/files.h"
#include "testing/temp_program_folder.h"
#include "tray/runtime/user_info_testing.h"

using kq_fixtures::EncryptBlocks;
using kq_fixtures::PadBlocks;
using kq_fixtures::ScopedKeys;
using kq_fixtures::Seal;
using testing_support::TempProgramFolder;
using user_info_fixtures::UserInfoFile;
namespace f = user_info;

// The length rule is tried from both sides: bytes too many, bytes too few, and counts that do not
// fit the bytes present.
TEST(LocalDataFiles, UserInfoFilesCountOnlyWithTheirExactLength) {
    TempProgramFolder prog;
    UserInfoRecord first{}, second{};
    user_info_fixtures::PutNarrow(first, f::kToken, "tok-1");
    user_info_fixtures::PutNarrow(second, f::kToken, "tok-2");
    const std::string two = UserInfoFile({first, second});
    struct Case {
        const char* what;
        std::string bytes;
        // The expected number of records; 0 also means that the read must return false.
        size_t records;
    } cases[] = {
        {"one record", UserInfoFile({first}), 1},
        {"two records", two, 2},
        {"one byte too long", UserInfoFile({first}) + "x", 0},
        {"one byte short", two.substr(0, two.size() - 1), 0},
        {"count 0", UserInfoFile<kUserInfoRecordSize>({}), 0},
        {"count -1", UserInfoFile({first}, -1), 0},
        {"count claims more than the file holds", UserInfoFile({first}, 0x7fffffff), 0},
        {"no count", std::string(525, '\0'), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        prog.Write("Data/Common/UserInfo.data", c.bytes);
        UserInfoHeader header;
        // The header and the three records below start out dirty, so the failing cases prove that
        // the reader clears them and not merely that it leaves them untouched.
        header.fill(0xAB);
        std::vector<UserInfoRecord> records(3);
        const bool ok = ReadUserInfoRecords(GetUserInfoFilePath(""), header, records);
        EXPECT_EQ(ok, c.records > 0) << c.what;
        ASSERT_EQ(records.size(), c.records) << c.what;
        if (ok) {
            EXPECT_EQ(header[5], 5) << c.what;  // the fixture's header bytes count up
            EXPECT_EQ(NarrowField(records[0], f::kToken), "tok-1");
            // With one record, back() is the first record again, hence the choice of expected
            // token.
            EXPECT_EQ(NarrowField(records.back(), f::kToken), c.records == 2 ? "tok-2" : "tok-1");
        } else {
            EXPECT_EQ(header, UserInfoHeader{}) << c.what;
        }
    }
    UserInfoHeader header;
    std::vector<UserInfoV2Record> v2;
    EXPECT_FALSE(ReadUserInfoV2Records(GetUserInfoFilePath("V2"), header, v2));  // missing
    // The count is 1, but the file has 527 + 3582 = 4109 bytes where the V2 reader wants 527 +
    // 1022 = 1549, so the length alone tells the two formats apart.
    prog.Write("Data/Common/UserInfoV2.data", UserInfoFile({first}));            // records of the other size
    EXPECT_FALSE(ReadUserInfoV2Records(GetUserInfoFilePath("V2"), header, v2));
    UserInfoV2Record named{};
    user_info_fixtures::PutNarrow(named, f::kUserName, "zhang");
    prog.Write("Data/Common/UserInfoV2.data", UserInfoFile({named}));
    ASSERT_TRUE(ReadUserInfoV2Records(GetUserInfoFilePath("V2"), header, v2));
    EXPECT_EQ(NarrowField(v2.at(0), f::kUserName), "zhang");
    std::vector<UserInfoRecord> none;
    EXPECT_FALSE(ReadUserInfoRecords(L"", header, none));
}

// One record holds every border case at once. The later steps reuse bytes set by the earlier ones,
// so their order matters.
TEST(LocalDataFiles, FieldTextsStopAtTheirNulOrTheirEnd) {
    UserInfoRecord r{};
    user_info_fixtures::PutWide(r, f::kNickname, u"\u5f20\u4e09 \U0001F600");
    // A token that fills its field: the text must not run into the next field.
    std::memset(r.data() + f::kToken.offset, 'T', f::kToken.size);
    // The token field covers bytes 768 to 894; these X bytes start at 895, where a read without a
    // bound would carry on.
    std::memset(r.data() + f::kToken.offset + f::kToken.size, 'X', 10);
    // The business id fills its 12 units; the unused text after it must not be read.
    user_info_fixtures::PutWide(r, RecordField{f::kStatBid.offset, f::kStatBid.size + 20},
                                u"BID012345678UNUSED");
    // The field starts at 3454, so 127 characters end at byte 3580 and leave 3581, the record's
    // last byte, free for the check further down.
    user_info_fixtures::PutNarrow(r, f::kDistinctId, std::string(127, 'd'));  // up to the padding byte

    EXPECT_EQ(WideField(r, f::kNickname), L"\u5f20\u4e09 \U0001F600");
    EXPECT_EQ(NarrowField(r, f::kToken), std::string(127, 'T'));
    EXPECT_EQ(WideField(r, f::kStatBid), L"BID012345678");
    EXPECT_EQ(NarrowField(r, f::kDistinctId), std::string(127, 'd'));
    // The record was zeroed at the start and nothing has been put here yet, so the first unit
    // already ends the text.
    EXPECT_EQ(WideField(r, f::kOrgCode), L"");
    // A lone surrogate unit is not passed on as one.
    user_info_fixtures::PutWide(r, f::kOrgCode, std::u16string(1, char16_t(0xD800)) + u"x");
    EXPECT_EQ(WideField(r, f::kOrgCode), L"\uFFFDx");
    // Fields that reach past the record are cut at its end.
    r[3581] = 'p';
    // Byte 3580 is the last 'd' of the distinct id and 3581 is the 'p' just set; the other 98
    // bytes asked for do not exist.
    EXPECT_EQ(NarrowField(r, RecordField{3580, 100}), "dp");
    // The offset itself lies beyond the record, so the field is empty instead of being read from
    // there.
    EXPECT_EQ(WideField(r, RecordField{5000, 2}), L"");
}

// The same JSON is offered in two encrypted forms and as plain text, followed by contents that
// decrypt but must be refused or taken in part.
TEST(LocalDataFiles, ProxyFileIsReadOnlyInAnEncryptedForm) {
    TempProgramFolder prog;
    ScopedKeys keys;
    const std::string full =
        R"({"UserProxyType": 1, "ProxyType": 2, "Domain": "proxy.example.internal.net", "Port": 1080,
            "UserName": "a-user-name-that-is-longer-than-31", "Password": "p@ss"})";
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        bool ok;
        // The values expected after the call. For a refused file they equal the presets in the
        // loop, -7, "h", "u" and "p", which shows that nothing was written.
        int32_t proxyType, port;
        std::string host, user, password;
    } cases[] = {
        {"sealed", Seal(full, keys.sealed()), true, 2, 1080, "proxy.example.internal.net",
         "a-user-name-that-is-longer-than-31", "p@ss"},
        {"blocks", EncryptBlocks(PadBlocks(full), keys.block()), true, 2, 1080, "proxy.example.internal.net",
         "a-user-name-that-is-longer-than-31", "p@ss"},
        {"a port in quotes stays as it was",
         Seal(R"({"UserProxyType": 0, "Port": "8080", "ProxyType": 1.0})", keys.sealed()), true, 1, -7, "h",
         "u", "p"},
        {"no UserProxyType", Seal(R"({"ProxyType": 1, "Domain": "x", "Port": 1})", keys.sealed()), false, -7,
         -7, "h", "u", "p"},
        {"UserProxyType beyond int", Seal(R"({"UserProxyType": 4294967296})", keys.sealed()), false, -7, -7,
         "h", "u", "p"},
        {"plain JSON is not read", full, false, -7, -7, "h", "u", "p"},
        {"not an object", Seal("[1]", keys.sealed()), false, -7, -7, "h", "u", "p"},
        {"no file", "", false, -7, -7, "h", "u", "p"},
    };
    for (const auto& c : cases) {
        // Removed for every case, so that the one without a file does not read what the case
        // before it left behind.
        std::filesystem::remove(prog.bin() / "Data" / "Common" / "ProxyData.data");
        if (!c.bytes.empty()) prog.Write("Data/Common/ProxyData.data", c.bytes);
        // The presets are values that the accepted files do not contain, so an output that was
        // skipped can be told from one that was stored. In the quoted port case, port stays -7
        // while 1.0 is still taken as the integer 1.
        int32_t userType = -7, type = -7, port = -7;
        std::string host = "h", user = "u", password = "p";
        EXPECT_EQ(ReadProxyData(userType, type, host, port, user, password), c.ok) << c.what;
        EXPECT_EQ(type, c.proxyType) << c.what;
        EXPECT_EQ(port, c.port) << c.what;
        EXPECT_EQ(host, c.host) << c.what;
        EXPECT_EQ(user, c.user) << c.what;
        EXPECT_EQ(password, c.password) << c.what;
    }
}

TEST(LocalDataFiles, WholeFileReadsFailForEmptyAndMissingFiles) {
    TempProgramFolder prog;
    // The old text must be gone after a failure, so a caller cannot mistake it for file content.
    std::string out = "old";
    EXPECT_FALSE(ReadWholeMappedFile(prog.binW() + L"\\none", out));
    EXPECT_EQ(out, "");
    prog.Write("empty", "");
    EXPECT_FALSE(ReadWholeMappedFile(prog.binW() + L"\\empty", out));
    // The explicit length keeps the NUL in the middle; the read has to return all three bytes and
    // not stop at it.
    prog.Write("some", std::string("a\0b", 3));
    EXPECT_TRUE(ReadWholeMappedFile(prog.binW() + L"\\some", out));
    EXPECT_EQ(out, std::string("a\0b", 3));
    EXPECT_FALSE(ReadWholeMappedFile(prog.binW(), out));  // a folder
    EXPECT_EQ(win::NativePath(GetProxyDataPath()),
              (prog.bin() / "Data" / "Common" / "ProxyData.data").string());
}
