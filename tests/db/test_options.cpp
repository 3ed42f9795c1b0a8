// The session's options and translated constants.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DbTestUtil.h"
#include "LibConst.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "g3LangFront.h"
#include "g3Serv.h"
#include "g3Translator.h"
#include "u3Utils.h"

using namespace tool;

namespace {

// Fixture that redirects the executable path into a temporary home, so Load finds
// home/config/tool.conf. The exe path and the database settings are process-wide and changed by
// Load, so TearDown restores both.
class OptionsTest : public ::testing::Test {
protected:
    std::string home, fm, savedExe;
    d3::DatabaseSettings savedDb;
    void SetUp() override {
        home = d3test::MakeTempDir("opt");
        savedExe = u3::GetExeFileName();
        savedDb = d3::DatabaseSettings::Get();
        u3::ForceDirectories(home + "/bin");
        u3::ForceDirectories(home + "/config");
        u3::ForceDirectories(home + "/data/temp");
        u3::SetExeFileName(home + "/bin/tool");
        fm = home + "/config/suite.ini";
        // tool.conf names the suite configuration fm, which does not exist until a test writes it,
        // and gives StartupMode "01", which Load reads as 1.
        d3test::WriteFile(home + "/config/tool.conf",
                          "[Location]\nFMConfigFile=" + fm + "\n[Common]\nStartupMode=01\n");
        // Clears business form types cached by an earlier test so each test reads its own XML
        // files.
        ClearBusinessFormTypeCache();
    }
    void TearDown() override {
        u3::SetExeFileName(savedExe);
        d3::DatabaseSettings::Get() = savedDb;
        d3test::RemoveTree(home);
    }
    // Writes a procedure ini in home with the given build (3.1.1010 by default), Localize=3 and
    // FormType=1. The extra text is appended inside [General].
    std::string Procedure(const std::string& name, const std::string& extra,
                          const std::string& build = "3.1.1010") {
        std::string p = home + "/" + name + ".ini";
        d3test::WriteFile(p,
                          "[General]\nFormBuild=" + build + "\nLocalize=3\nFormType=1\n" + extra);
        return p;
    }
};

TEST(DateFormatTest, OrderAndSeparatorAreNormalised) {
    struct Case {
        const char* format;
        const char* sep;
        const char* expected;
        const char* expectedSep;
    };
    // Short formats are widened ("M/d/yy" becomes MM/dd/yyyy). A comma separator is replaced by
    // '.'. Formats whose order is not recognised ("ee/MM/dd", "xyz") fall back to yyyy/MM/dd with
    // the given separator. "hh" is kept, but its " / " separator is trimmed to "/".
    for (Case c :
         {Case{"M/d/yy", "/", "MM/dd/yyyy", "/"}, Case{"d,M,yyyy", ",", "dd.MM.yyyy", "."},
          Case{"yyyy-MM-dd", "-", "yyyy-MM-dd", "-"}, Case{"ee/MM/dd", "/", "yyyy/MM/dd", "/"},
          Case{"xyz", "/", "yyyy/MM/dd", "/"}, Case{"hh", " / ", "hh", "/"}}) {
        DateFormatSettings s{c.format, c.sep};
        NormalizeDateFormat(s);
        EXPECT_EQ(s.ShortDateFormat, c.expected) << c.format;
        EXPECT_EQ(s.DateSeparator, c.expectedSep) << c.format;
    }
}

TEST(BuildNumberTest, DigitsCompareAsNumbers) {
    struct Case {
        const char* build;
        bool isNew;
    };
    // 1010 is the threshold and builds compare as numbers: "999" is old even though it sorts after
    // "1010" as text. Non-digit "abcd" counts as new and an empty build as old.
    for (Case c : {Case{"1009", false}, Case{"1010", true}, Case{"2000", true}, Case{"999", false},
                   Case{"abcd", true}, Case{"", false}}) {
        TOptionsItem item;
        item.BuildNumber = c.build;
        EXPECT_EQ(item.IsNewBuild(), c.isNew) << c.build;
    }
}

TEST_F(OptionsTest, LoadReadsTheSuiteConfigurationAndInstalledProcedures) {
    // Only a is activated and enabled. Its stale software-version is expected to be rewritten by
    // Load.
    std::string a = Procedure("a", "Activated=1\nsoftware-version=old\n", "3.1.1012");
    std::string inactive = Procedure("b", "");
    std::string prodOff = Procedure("c", "Activated=1\nProdEnabled=0\n");
    // The _bo.xml file beside a.ini supplies the business form type PCT.
    d3test::WriteFile(home + "/a_bo.xml", "<root formtype=\"PCT\"/>");
    // Checks several cases at once: backslashes in the production path become '/', APPL_HOME loses
    // its trailing slash, key A appears twice, and M points at a file that does not exist.
    d3test::WriteFile(fm,
                      "[General]\nFormBuild=5.0\nDefault Language=pt\nDBChunkSize=4096\n"
                      "[Location]\nDataBaseProduction=C:\\db\\prod.fdb\nDataBaseDemo=/db/"
                      "demo.fdb\nAPPL_HOME=/opt/app/\n"
                      "[eVUK Applications]\nA=" +
                          a + "\nB=" + inactive + "\nC=" + prodOff +
                          "\nA=/elsewhere.ini\nM=/missing.ini\n[Help]\npt=ajuda.chm\n");
    g3::TServerUser session;
    TUserOptions options(&session);
    // Load creates db and work subfolders under this base folder.
    options.BaseFolder = home + "/session/";
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.StartupMode, 1);
    EXPECT_EQ(options.LanguageCode, "pt");
    EXPECT_EQ(session.Language(), g3::LanguageIndexOfCodeDef("pt", g3::kLangEnglish));
    EXPECT_EQ(d3::DatabaseSettings::Get().ProductionDatabaseName, "C:/db/prod.fdb");
    EXPECT_EQ(d3::DatabaseSettings::Get().DemoDatabaseName, "/db/demo.fdb");
    EXPECT_EQ(d3::DatabaseSettings::Get().ChunkSize, 4096);
    EXPECT_EQ(options.ApplicationHome, "/opt/app");
    EXPECT_TRUE(u3::DirectoryExists(home + "/session/db"));
    EXPECT_TRUE(u3::DirectoryExists(home + "/session/work"));
    EXPECT_EQ(options.RequestZipFileName(), home + "/session/db/prequest.zip");
    EXPECT_EQ(HelpFileName(), "ajuda.chm");
    // Both "A" lines take the first path; B is not activated, C not enabled for production.
    ASSERT_EQ(options.ProcedureCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TOptionsItem* item = options.GetProcedure(i);
        EXPECT_EQ(item->IniPath, a);
        EXPECT_EQ(item->BuildNumber, "1012");
        EXPECT_EQ(item->BusinessFormType, "PCT");
        // 301 matches the procedure's Localize=3 and FormType=1 combined as 3*100 + 1.
        EXPECT_EQ(item->FormCode(), 301);
    }
    // Procedure (3, 1) has build 1012, which is at or above 1010. No procedure is loaded for (3,
    // 2).
    EXPECT_TRUE(options.IsNewBuildProcedure(3, 1));
    EXPECT_FALSE(options.IsNewBuildProcedure(3, 2));
    // The version written is the suite FormBuild, a comma and space, then the procedure build. The
    // inactive procedure keeps no such key.
    EXPECT_EQ(u3::ReadIniString(a, "General", "software-version", ""), "5.0, 3.1.1012");
    EXPECT_EQ(u3::ReadIniString(inactive, "General", "software-version", "none"), "none");
}

TEST_F(OptionsTest, MissingConfigurationGivesDefaultsAndUnchangedVersionIsNotWritten) {
    g3::TServerUser session;
    TUserOptions options(&session);
    // With no suite configuration, Load still succeeds, with no procedures, no language code and
    // English.
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.ProcedureCount(), 0);
    EXPECT_EQ(options.LanguageCode, "");
    EXPECT_EQ(session.Language(), g3::kLangEnglish);
    EXPECT_EQ(d3::DatabaseSettings::Get().ProductionDatabaseName, "");

    std::string a = Procedure("a", "Activated=1\nsoftware-version=5.0, 3.1.1010\n");
    struct stat before;
    ASSERT_EQ(::stat(a.c_str(), &before), 0);
    ::chmod(a.c_str(), 0444);  // a write would now fail: it must not be attempted
    d3test::WriteFile(fm, "[General]\nFormBuild=5.0\n[eVUK Applications]\nA=" + a + "\n");
    TUserOptions again(&session);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.ProcedureCount(), 1);
    struct stat after;
    ASSERT_EQ(::stat(a.c_str(), &after), 0);
    // Together with the read-only mode above, an unchanged inode shows the file was not replaced,
    // since its version already matched.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(u3::ReadIniString(a, "General", "software-version", ""), "5.0, 3.1.1010");
}

// Translates only the About caption's key; every other key returns its default text.
class FixedTranslator : public g3::TDefaultTranslator {
public:
    std::string TranslateText(const std::string& key, const std::string& def, int, int) override {
        return key == "SRC.FrmAbout.lblApplication.Caption.3" ? "® Gestor" : def;
    }
};

TEST_F(OptionsTest, ConstantsAreDefaultsUnlessTheDictionaryTranslates) {
    g3::TServerUser session;
    TLibConsts c;
    c.Load(session);
    EXPECT_EQ(c.ApplicationName, "® Server Manager");
    // The default constant text is already Portuguese here.
    EXPECT_EQ(c.AllApplications, "Todas as petições");
    FixedTranslator t;
    g3::SetTranslator(&t);
    session.SetLanguage(g3::kLangPortuguese);
    c.Load(session);
    // Reset before t goes out of scope so that the global translator never points at a destroyed
    // object.
    g3::SetTranslator(nullptr);
    EXPECT_EQ(c.ApplicationName, "® Gestor");
    // Texts the translator does not handle still come out in Portuguese after the language change.
    EXPECT_EQ(c.AboutTitle, "Sobre");
    EXPECT_EQ(c.VersionWord, "Versão");
}

}  // namespace
