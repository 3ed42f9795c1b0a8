// The language table, the translation component and the front end over fixture dictionaries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "LangTestEnv.h"

using namespace langtest;
using g3::TStatusTranslate;

// Two-letter codes map to table indices and back, with no regard to case. An unknown code gives 1
// and an empty code 0, while LanguageIndexOfCodeDef returns the caller's default instead. Index 7
// has no code, and column names end before 33, which matches the 33 available languages.
TEST(LanguageTable, CodesAndIndices) {
    EXPECT_EQ(g3::LanguageIndexOfCode("EN"), 2);
    EXPECT_EQ(g3::LanguageIndexOfCode("xx"), 1);
    EXPECT_EQ(g3::LanguageIndexOfCode(""), 0);
    EXPECT_EQ(g3::LanguageIndexOfCode("pt"), 28);
    EXPECT_EQ(g3::LanguageIndexOfCode("lu"), 25);
    EXPECT_EQ(g3::LanguageIndexOfCodeDef("xx", 7), 7);
    EXPECT_EQ(g3::LanguageCodeOfIndex(7), "");
    EXPECT_EQ(g3::LanguageCodeOfIndex(40), "");
    EXPECT_EQ(g3::LanguageCodeOfIndex(3), "de");
    EXPECT_EQ(g3::LanguageColumnName(0), "Unilang:");
    EXPECT_EQ(g3::LanguageColumnName(25), "Luxembourgish:");  // 14 characters, not cut
    EXPECT_EQ(g3::LanguageColumnName(33), "");
    EXPECT_EQ(g3::AvailableLanguages().Count(), 33);
}

// A text without spaces gets a leading "_" unless it already starts with one. A text with spaces
// has each space replaced by "_" and gets no prefix. Empty text stays empty.
TEST(LanguageTable, MarkUntranslated) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Hello", "_Hello"},
                 {"Hello world", "Hello_world"},
                 {"_x", "_x"},
                 {"", ""},
                 {"_a b", "_a_b"}};
    for (const Case& c : cases) EXPECT_EQ(g3::MarkUntranslated(c.in), c.out) << c.in;
}

class EngineFixture : public TempDirTest {
protected:
    // The program's dictionary: keys, built-in texts, English and Portuguese.
    std::string MakeMain() {
        return SaveDict("e3admin.lgf", {"Unilang:", "Unitext:", "English:", "Portuguese:"},
                        {{"K.SAVE", "Save file", "Save file", "Guardar ficheiro"},
                         {"K.ONLYTEXT", "Only text", "", ""},
                         {"K.REF", "ref", "\\SHARED\\", "\\SHARED\\"},
                         {"\\SHARED\\", "Shared", "Shared", "Partilhado"},
                         {"K.LOOP", "loop", "\\LOOP\\", "\\LOOP\\"},
                         {"\\LOOP\\", "loop", "\\LOOP\\", "\\LOOP\\"},
                         {"K.A", "a", "\\A\\", "\\A\\"},
                         {"\\A\\", "a", "\\B\\", "\\B\\"},
                         {"\\B\\", "b", "\\A\\", "\\A\\"},
                         {"K.DASH", "-", "", ""},
                         {"K.UREF", "\\SHARED\\", "", ""}});
    }
};

// A text without a translation is shown as its default (the dictionary's built-in text, else
// the caller's); a translator's run (the "ML" switch) shows it marked instead.
TEST_F(EngineFixture, TranslateTextTable) {
    MakeMain();
    SaveDict("e3db.lgf", {"Unilang:", "Unitext:", "Portuguese:"},
             {{"DB.KEY", "Db text", "Texto da base"}});
    // Each case gives the key, the caller's default, the target index (28 is "pt" and 2 is "en" in
    // the language table), the text in a normal run, the text in a translator's run and the
    // expected status. Hits report stOther and fallbacks report stNo.
    struct Case {
        const char* key;
        const char* def;
        int target;
        const char* shown;
        const char* marked;  // in a translator's run
        TStatusTranslate status;
    } cases[] = {
        {"K.SAVE", "Default", 28, "Guardar ficheiro", "Guardar ficheiro",
         TStatusTranslate::stOther},
        {"K.SAVE", "Default", 2, "Save file", "Save file", TStatusTranslate::stOther},
        {"K.ONLYTEXT", "Default", 28, "Only text", "Only_text",
         TStatusTranslate::stNo},                                                  // built-in text
        {"K.MISSING", "Cancel", 28, "Cancel", "_Cancel", TStatusTranslate::stNo},  // default
        {"K.MISSING", "Save file", 2, "Save file", "Save_file", TStatusTranslate::stNo},
        {"K.REF", "Default", 28, "Partilhado", "Partilhado",
         TStatusTranslate::stOther},  // "\\SHARED\\" looked up again
        {"K.LOOP", "Default", 28, "Default", "_Default",
         TStatusTranslate::stNo},  // a self-reference stops
        {"K.A", "Default", 28, "Default", "_Default",
         TStatusTranslate::stNo},  // and so does a cycle
        {"K.DASH", "-", 28, "-", "-", TStatusTranslate::stNo},
        {"DB.KEY", "Default", 28, "Texto da base", "Texto da base",
         TStatusTranslate::stOther},  // second dictionary
        {"DB.KEY", "Default", 1, "Db text", "Db text", TStatusTranslate::stOther},
        {"12", "Default", 28, "Default", "_Default", TStatusTranslate::stNo},
        {"K.SAVE", "Default", 0, "K.SAVE", "K.SAVE", TStatusTranslate::stOther},
        // Into the built-in texts: a reference is not looked up again, a miss does not fall back.
        {"K.UREF", "Default", 1, "\\SHARED\\", "\\SHARED\\", TStatusTranslate::stOther},
        {"K.MISSING", "Cancel", 1, "Cancel", "_Cancel", TStatusTranslate::stNo},
    };
    // The working directory is restored at the end because the translator's pass moves it to Dir,
    // and later tests would otherwise inherit that.
    const std::string cwd = std::filesystem::current_path().string();
    // The table runs twice, once normally and once with "ML" set. In the "ML" pass, fallbacks come
    // out marked and hits come out unchanged.
    for (const bool translatorsRun : {false, true}) {
        if (translatorsRun) {
            std::filesystem::current_path(Dir);  // the run's "lng.log" goes there
            g3::SetLangCommandLine({"ML"});
        }
        // Each pass starts a fresh component and registers both dictionaries. DoneMultiLanguage
        // and Clear at the end drop them, so the second pass loads from scratch.
        g3::InitMultiLanguage();
        g3::SetMultiLanguageFile("e3admin.lgf");
        g3::SetMultiLanguageFile("e3db.lgf");
        for (const Case& c : cases) {
            // No case expects stOk, so a call that leaves the status unset fails.
            TStatusTranslate st = TStatusTranslate::stOk;
            EXPECT_EQ(g3::TranslateTextEx(c.key, c.def, st, 0, c.target),
                      translatorsRun ? c.marked : c.shown)
                << c.key << " " << c.target << (translatorsRun ? " (ML)" : "");
            EXPECT_EQ(st, c.status) << c.key << " " << c.target;
        }
        // From the built-in texts into a language.
        EXPECT_EQ(g3::TranslateText("12", "Default", 1, 28), translatorsRun ? "_12" : "12");
        g3::DoneMultiLanguage();
        g3::LangSession().Clear();
    }
    g3::SetLangCommandLine({});
    std::filesystem::current_path(cwd);
}

// Before InitMultiLanguage, and after it with no dictionary set, TranslateText returns the default
// unmarked. Opening a missing file raises and does not change that.
TEST_F(EngineFixture, WithoutDictionaryDefaultsStayUnmarked) {
    EXPECT_EQ(g3::TranslateText("K", "Save file", 0, 28), "Save file");  // no component yet
    g3::InitMultiLanguage();
    EXPECT_EQ(g3::TranslateText("K", "Save file", 0, 28), "Save file");  // no dictionary
    EXPECT_EQ(g3::TranslateText("K", "Cancel", 0, 28), "Cancel");
    EXPECT_THROW(g3::SetMultiLanguageFile("missing.lgf"), g3::ELangException);  // no languages
    EXPECT_EQ(g3::TranslateText("K", "Cancel", 0, 28), "Cancel");
}

// A load error reaches the caller and the file stays registered with what was loaded: no rows.
// Opening it again does not reload it, and the other dictionaries still translate.
TEST_F(EngineFixture, BrokenDictionaryStaysRegisteredWithoutRows) {
    // The file breaks off right after its first bytes, so loading it fails partway.
    testsupport::WriteAll(Dir + "broken.lgf", "\x06\x08MLstream\x01");
    g3::InitMultiLanguage();
    // The load raises, but the file stays registered under its path in Dir, with an empty session.
    EXPECT_THROW(g3::SetMultiLanguageFile("broken.lgf"), g3::ELangException);
    ASSERT_EQ(g3::LangSession().Count(), 1);
    EXPECT_EQ(g3::LangSession().Name(0), Dir + "broken.lgf");
    ASSERT_NE(g3::LangSession().GetSession(0), nullptr);
    EXPECT_EQ(g3::LangSession().GetSession(0)->RowCount(), 0);
    // A second component naming the same file gets the registered empty session instead of reading
    // the file again. It therefore raises "No languages" rather than the file error.
    g3::TMultiLanguage again;
    try {
        again.SetFileName("broken.lgf");
        ADD_FAILURE();
    } catch (const g3::ELangException& e) {
        EXPECT_STREQ(e.what(), "No languages in dictionary.");
    }
    // A dictionary registered afterwards still translates, so the broken entry does not block the
    // others.
    MakeMain();
    g3::SetMultiLanguageFile("e3admin.lgf");
    EXPECT_EQ(g3::LangSession().Count(), 2);
    EXPECT_EQ(g3::TranslateText("K.SAVE", "x", 0, 28), "Guardar ficheiro");

    // The same through the column-selecting opener.
    g3::TMultiLanguage named;
    // For a file already registered, OpenLanguages raises without adding an entry. For a new
    // broken file it raises and registers the file, which brings the count to 3.
    EXPECT_THROW(named.OpenLanguages(Dir + "broken.lgf", {"Unilang:"}), g3::ELangException);
    EXPECT_EQ(g3::LangSession().Count(), 2);
    testsupport::WriteAll(Dir + "broken2.lgf", "\x06\x08MLstream\x01");
    EXPECT_THROW(named.OpenLanguages(Dir + "broken2.lgf", {"Unilang:"}), g3::ELangException);
    EXPECT_EQ(g3::LangSession().Count(), 3);
}

TEST_F(EngineFixture, ComponentFileNamesAndLanguages) {
    MakeMain();
    g3::TMultiLanguage ml;
    ml.SetFileName("e3admin.lgf");
    // The bare name resolves to the copy the fixture saved in Dir.
    EXPECT_EQ(ml.FileName(), Dir + "e3admin.lgf");
    EXPECT_EQ(ml.LangMain().Name, "Unilang:");
    EXPECT_EQ(g3::LangSession().Count(), 1);
    ml.SetFileName("e3admin.lgf");  // the same text again: not reopened
    EXPECT_EQ(g3::LangSession().Count(), 1);
    // Switching language keeps the former one as LangPrevious. An unknown name raises.
    ml.SetLanguageByName("Portuguese:");
    EXPECT_EQ(ml.LangCurrent().Name, "Portuguese:");
    EXPECT_EQ(ml.LangPrevious().Name, "Unilang:");
    EXPECT_THROW(ml.SetLanguageByName("German:"), g3::ELangException);
    TStatusTranslate st;
    // Translates the key from the main column into the named column, and a direct hit reports
    // stOk.
    EXPECT_EQ(ml.TranslateFromMainByName(nullptr, nullptr, "K.SAVE", "d", st, "English:"),
              "Save file");
    EXPECT_EQ(st, TStatusTranslate::stOk);

    g3::TMultiLanguage other;
    // A main column name that the file lacks makes SetFileName raise, with the name quoted in the
    // message.
    other.SetLangMainName("Klingon:");
    try {
        other.SetFileName(Dir + "e3admin.lgf");
        ADD_FAILURE();
    } catch (const g3::ELangException& e) {
        EXPECT_STREQ(e.what(), "Language \"Klingon:\" does not exist.");
    }
    g3::TMultiLanguage none;
    none.SetLanguageByName("English:");  // nothing registered under its file name: nothing happens
}

// Without SetAllFind, "A" from one.lgf falls back to the default. With it, every registered file
// is searched, and a hit reports stOther.
TEST_F(EngineFixture, EventsAndAllFind) {
    SaveDict("one.lgf", {"Unilang:", "English:"}, {{"A", "first"}});
    SaveDict("two.lgf", {"Unilang:", "English:"}, {{"B", "second"}});
    g3::TMultiLanguage ml;
    ml.SetFileName("one.lgf");
    ml.SetFileName("two.lgf");
    TStatusTranslate st = TStatusTranslate::stOk;
    EXPECT_EQ(ml.TranslateByNames(nullptr, nullptr, "A", "d", st, "Unilang:", "English:"),
              "d");  // only two.lgf
    ml.SetAllFind(true);
    EXPECT_EQ(ml.TranslateByNames(nullptr, nullptr, "B", "d", st, "Unilang:", "English:"),
              "second");
    EXPECT_EQ(st, TStatusTranslate::stOther);
    EXPECT_EQ(ml.TranslateByNames(nullptr, nullptr, "A", "d", st, "Unilang:", "English:"), "first");
    // A before-translate handler that clears can stops the look-up. The word itself, "A", comes
    // back rather than the default "d".
    ml.OnWordTranslateBefore = [](const g3::ILangComponent*, const g3::TLanguage&, std::string&,
                                  bool& can) { can = false; };
    st = TStatusTranslate::stOk;
    EXPECT_EQ(ml.TranslateByNames(nullptr, nullptr, "A", "d", st, "Unilang:", "English:"), "A");
}

// With 28 set as the current language before opening, OpenMultiLanguage loads three of the four
// columns, Unilang first and Portuguese last, and makes Portuguese current. DoneMultiLanguage then
// sets the current language to 2 and the main one to 0, drops the component and unregisters every
// dictionary.
TEST_F(EngineFixture, OpenMultiLanguageSelectsColumnsAndDoneResets) {
    MakeMain();
    g3::SetCurrentLanguage(28);
    g3::InitMultiLanguage();
    g3::TMultiLanguage* ml = g3::OpenMultiLanguage(Dir + "e3admin.lgf");
    ASSERT_NE(ml, nullptr);
    g3::TItemSession* s = g3::LangSession().Find(Dir + "e3admin.lgf");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->ColumnCount(), 3);
    EXPECT_EQ(s->GetLanguages()[0]->Name, "Unilang:");
    EXPECT_EQ(s->GetLanguages()[2]->Name, "Portuguese:");
    EXPECT_EQ(ml->LangCurrent().Name, "Portuguese:");
    EXPECT_EQ(g3::TranslateText("K.SAVE", "x", 0, 28), "Guardar ficheiro");
    g3::DoneMultiLanguage();
    EXPECT_EQ(g3::CurrentLanguage(), 2);
    EXPECT_EQ(g3::MainLanguage(), 0);
    EXPECT_EQ(g3::MultiLanguage(), nullptr);
    EXPECT_EQ(g3::LangSession().Count(), 0);
}

#ifdef LGFC_PATH
TEST_F(EngineFixture, CompilerBuildsDictionariesFromSources) {
    // A source of comment lines, "KEY = text" entries and "@pt" variants. "KEY.TWO =  spaced "
    // compiles to " spaced ": one space after "=" is dropped and the rest, the trailing space
    // included, is kept. The three keys give three rows.
    testsupport::WriteAll(
        Dir + "src.lang",
        "# comment\nKEY.ONE = One\nKEY.ONE@pt = Um\n\nKEY.TWO =  spaced \nSRC.MSG.Button.&OK "
        "= &OK\n");
    ASSERT_EQ(
        std::system((std::string(LGFC_PATH) + " " + Dir + "src.lang " + Dir + "out.lgf").c_str()),
        0);
    g3::TItemSession s;
    ASSERT_TRUE(s.LoadFromFile(Dir + "out.lgf"));
    s.CheckInvariants();
    ASSERT_EQ(s.ColumnCount(), 4);
    EXPECT_EQ(s.RowCount(), 3);
    TStatusTranslate st;
    EXPECT_EQ(
        s.FindWord(nullptr, nullptr, "KEY.ONE", st, *s.GetLanguages()[0], *s.GetLanguages()[3]),
        "Um");
    EXPECT_EQ(
        s.FindWord(nullptr, nullptr, "KEY.TWO", st, *s.GetLanguages()[0], *s.GetLanguages()[2]),
        " spaced ");
    // Mistakes fail the build with the line named.
    for (const char* bad :
         {"K = a\nK = b\n", "K@pt = a\n", "no equals sign\n", "K@xx = a\nK = b\n"}) {
        testsupport::WriteAll(Dir + "bad.lang", bad);
        EXPECT_NE(std::system((std::string(LGFC_PATH) + " " + Dir + "bad.lang " + Dir +
                               "bad.lgf 2>/dev/null")
                                  .c_str()),
                  0)
            << bad;
    }
    // Keys of text forms join the dictionary; the source's own entries win.
    mkdir((Dir + "tfm").c_str(), 0700);
    // The form's caption key and its combo box's two items, keyed with ".1_" and ".2_", join the
    // dictionary as three rows. The source's "Main window" wins over the form's own "Main".
    testsupport::WriteAll(
        Dir + "tfm/FormMain.tfm",
        "{\r\n[\r\nTe3_ClientForm\r\nParent\r\nnil\r\nName\r\nFormMain\r\nCaption\r\nMain\r\n]\r\n"
        "[\r\nTe3_ComboBox\r\nParent\r\nFormMain\r\nName\r\ncb\r\nHint\r\nsnil\r\nItemsString\r\nA<"
        "|>One||Two\r\n]\r\n"
        "}\r\n;\r\n{\r\n}\r\n;\r\n{\r\n}\r\n");
    testsupport::WriteAll(Dir + "src2.lang", "FormMain.Caption = Main window\n");
    ASSERT_EQ(std::system((std::string(LGFC_PATH) + " " + Dir + "src2.lang " + Dir + "forms.lgf " +
                           Dir + "tfm")
                              .c_str()),
              0);
    g3::TItemSession f;
    ASSERT_TRUE(f.LoadFromFile(Dir + "forms.lgf"));
    const g3::TLanguage& key = *f.GetLanguages()[0];
    const g3::TLanguage& en = *f.GetLanguages()[2];
    EXPECT_EQ(f.RowCount(), 3);
    EXPECT_EQ(f.FindWord(nullptr, nullptr, "FormMain.Caption", st, key, en), "Main window");
    EXPECT_EQ(f.FindWord(nullptr, nullptr, "FormMain.cb.ItemsString.1_", st, key, en), "One");
    EXPECT_EQ(f.FindWord(nullptr, nullptr, "FormMain.cb.ItemsString.2_", st, key, en), "Two");
    // The shipped sources compile.
    for (const char* name : {"e3admin", "e3db"}) {
        std::string cmd = std::string(LGFC_PATH) + " " + LANG_SOURCE_DIR + "/" + name + ".lang " +
                          Dir + name + ".lgf";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
    }
}
#endif
