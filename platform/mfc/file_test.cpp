/*
 * Tests CFile against files in a temporary program folder, and the rule for which CWinApp object
 * AfxGetApp returns. The file tests cover reading up to the end, the cause reported for a failed
 * open, and share conflicts between two handles on one file, with each pair of modes given as a
 * table row. The last test creates two application objects in a nested scope to check the pointer
 * before, during and after their lives.
 */
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include "platform/mfc/app.h"
#include "testing/temp_program_folder.h"

namespace {

using mfc::CFile;
using mfc::CFileException;

TEST(MfcFile, ReadsWholeFileAndReportsLength) {
    testing_support::TempProgramFolder folder;
    // The explicit length 5 keeps the NUL and what follows it; a plain literal would stop after
    // "ab".
    folder.Write("Config/a.bin", std::string("ab\0cd", 5));
    CFile file(L"Config\\\\a.bin", CFile::modeRead | CFile::typeBinary | CFile::shareDenyNone);
    EXPECT_EQ(file.GetLength(), 5u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), std::string("ab\0cd", 5));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST(MfcFile, OpenFailuresCarryTheirCause) {
    testing_support::TempProgramFolder folder;
    folder.Write("Config/a.bin", "x");
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(L"Config\\missing.bin", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // A directory can be opened read-only at system level; CFile refuses it because it is not a
    // regular file, hence accessDenied rather than fileNotFound.
    EXPECT_FALSE(file.Open(L"Config", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    try {
        CFile thrown(L"Config\\missing.bin", CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_strFileName, L"Config\\missing.bin");
    }
    // After the failed opens `file` still has no descriptor.
    EXPECT_THROW(file.GetLength(), CFileException);
}

TEST(MfcFile, ShareModes) {
    testing_support::TempProgramFolder folder;
    folder.Write("f.bin", "data");
    struct Case {
        const char* name;
        unsigned first;
        unsigned second;
        bool secondOpens;
    };
    // In the last row both handles only read; the conflict comes from the second one denying the
    // read access that the first already holds.
    const Case cases[] = {
        {"both share everything", CFile::modeRead | CFile::shareDenyNone,
         CFile::modeRead | CFile::shareDenyNone, true},
        {"first denies writers, second reads", CFile::modeRead | CFile::shareDenyWrite,
         CFile::modeRead | CFile::shareDenyNone, true},
        {"first denies writers, second writes", CFile::modeRead | CFile::shareDenyWrite,
         CFile::modeWrite | CFile::shareDenyNone, false},
        {"first denies readers", CFile::modeWrite | CFile::shareDenyRead,
         CFile::modeRead | CFile::shareDenyNone, false},
        {"first exclusive", CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone,
         false},
        {"second denies what first has", CFile::modeRead | CFile::shareDenyNone,
         CFile::modeRead | CFile::shareDenyRead, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile first;
        ASSERT_TRUE(first.Open(L"f.bin", c.first));
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(L"f.bin", c.second, &error) != FALSE, c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        }
    }
    // Closed handles deny nothing.
    CFile exclusive;
    ASSERT_TRUE(exclusive.Open(L"f.bin", CFile::modeRead | CFile::shareExclusive));
    // A share entry left behind by this handle would make the next exclusive open fail.
    exclusive.Close();
    CFile again;
    EXPECT_TRUE(again.Open(L"f.bin", CFile::modeRead | CFile::shareExclusive));
}

class SecondApp : public mfc::CWinApp {};

TEST(MfcApp, FirstApplicationOfTheModuleStays) {
    EXPECT_EQ(mfc::AfxGetApp(), nullptr);
    {
        mfc::CWinApp app(L"first");
        SecondApp second;
        // The object made second must not replace the first, although both are alive.
        EXPECT_EQ(mfc::AfxGetApp(), &app);
        AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
        EXPECT_TRUE(app.InitInstance());
    }
    EXPECT_EQ(mfc::AfxGetApp(), nullptr);
}

}  // namespace
