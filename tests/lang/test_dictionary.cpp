// The dictionary model, the item session's look-up and edits, the ".lgf" file and the text
// exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LangTestEnv.h"
#include "g3LangDebug.h"

using namespace langtest;
using g3::TStatusTranslate;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> Words(const g3::TOneLangList& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list.At(i).Word);
    return v;
}

// Builds a std::string whose length comes from sizeof minus the terminator, so embedded zero bytes
// stay in the data. The plain const char* constructor would stop at the first zero. It only works
// on array literals, because sizeof a pointer is not the text length.
#define BYTES(lit) std::string(lit, sizeof(lit) - 1)

// Renders bytes as upper-case hex pairs separated by single spaces, so a failed byte comparison
// prints readably. For example, byte 0xE3 gives d[14] 'E' and d[3] '3', and the two bytes 0xE3
// 0x6F give "E3 6F". Empty input gives an empty string.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string r;
    // unsigned char keeps bytes of 0x80 and above non-negative, so the shift and the mask both
    // index inside the 16-digit table.
    for (unsigned char c : bytes) {
        // The separator goes before every byte except the first, so the result never ends in a
        // space.
        if (!r.empty()) r += ' ';
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

}  // namespace

// With the list a, b, b, c, Find reports whether the word is present and sets the position of the
// first entry not less than it. "b" hits the first b at 1, "bb" lands before "c" at 3, "d" lands
// past the end at 4, and "A" lands at 0 without matching "a", so word comparison depends on case.
TEST(WordList, FindGivesFirstNotLessWord) {
    auto s = MakeSession({"E:"}, {{"a"}, {"b"}, {"b"}, {"c"}});
    const g3::TOneLangList& list = s->WordList(0);
    struct Case {
        const char* word;
        bool found;
        int pos;
    } cases[] = {
        {"b", true, 1}, {"bb", false, 3}, {"A", false, 0}, {"a", true, 0}, {"d", false, 4}};
    for (const Case& c : cases) {
        // Starting at -1 means a Find that never writes the position fails the check.
        int p = -1;
        EXPECT_EQ(list.Find(c.word, p), c.found) << c.word;
        EXPECT_EQ(p, c.pos) << c.word;
    }
    EXPECT_EQ(list.IndexOf("B"), -1);
    // Language look-up by name ignores case, unlike word look-up in the list.
    EXPECT_EQ(s->GetLanguages().FindLanguage("e:"), s->GetLanguages()[0]);
    // Index 4 equals Count, one past the last word, so GetWord raises instead of reading beyond
    // the list.
    EXPECT_THROW(list.GetWord(4), g3::ELangException);
    s->CheckInvariants();

    // This list has no session. Add still keeps it sorted, but operations that need an owning
    // session raise.
    g3::TOneLangList loose(nullptr);
    for (const char* w : {"a", "b", "b", "c"}) loose.Add(w);
    // Add returns the insert position. With b already at 1 and 2, the new b is placed at 1.
    EXPECT_EQ(loose.Add("b"), 1);  // a new duplicate goes before its equals
    EXPECT_THAT(Words(loose), ElementsAre("a", "b", "b", "b", "c"));
    EXPECT_THROW(loose.ExchangeItems(0, 1), g3::ELangException);  // not a list of a session

    // Assign copies name, tag, caption, flags and index. The target keeps 140 as its width and
    // false as its user flag, whatever the source holds.
    g3::TLanguage from, to;
    from.Name = "X:";
    from.Tag = "-X:>";
    from.Caption = "X";
    from.Visible = true;
    from.Remark = true;
    from.Index = 3;
    from.ColumnWidth = 70;
    from.UserFlag = true;
    to.Assign(from);
    EXPECT_EQ(to.Name, "X:");
    EXPECT_EQ(to.Index, 3);
    EXPECT_TRUE(to.Remark);
    EXPECT_EQ(to.ColumnWidth, 140);  // width and user flag are not copied
    EXPECT_FALSE(to.UserFlag);
}

// FindWord looks up a word in the key column and returns the English text with a status. A hit or
// the empty word gives stOk; a miss gives stNo and the input unchanged. The cases show that key
// look-up depends on case and that an empty translation counts as a miss. "-2147483648" is a row
// key, yet it comes back untranslated because it fits a 32-bit integer.
TEST(ItemSession, FindWordTable) {
    auto s = MakeSession({"Unilang:", "English:"}, {{"SRC.MSG.Title.1", "Warning"},
                                                    {"Open", "A"},
                                                    {"Open", "B"},
                                                    {"Empty", ""},
                                                    {"2147483648", "big"},
                                                    {"-2147483648", "small"}});
    const g3::TLanguage& key = *s->GetLanguages()[0];
    const g3::TLanguage& en = *s->GetLanguages()[1];
    struct Case {
        const char* word;
        const char* result;
        TStatusTranslate status;
    } cases[] = {
        {"SRC.MSG.Title.1", "Warning", TStatusTranslate::stOk},
        {"src.msg.title.1", "src.msg.title.1", TStatusTranslate::stNo},
        {"123", "123", TStatusTranslate::stNo},
        {"$1F", "$1F", TStatusTranslate::stNo},
        {" -0x1f", " -0x1f", TStatusTranslate::stNo},
        {"", "", TStatusTranslate::stOk},
        {"Empty", "Empty", TStatusTranslate::stNo},
        {"Open", "B", TStatusTranslate::stOk},  // the later row's "Open" stands first
        {"12a", "12a", TStatusTranslate::stNo},
        {"2147483648", "big", TStatusTranslate::stOk},  // beyond a 32-bit integer: a word
        {"-2147483648", "-2147483648", TStatusTranslate::stNo},
        {"$FFFFFFFF", "$FFFFFFFF", TStatusTranslate::stNo},
    };
    for (const Case& c : cases) {
        // No case expects stOther, so a FindWord that leaves the status unset fails.
        TStatusTranslate st = TStatusTranslate::stOther;
        EXPECT_EQ(s->FindWord(nullptr, nullptr, c.word, st, key, en), c.result) << c.word;
        EXPECT_EQ(st, c.status) << c.word;
    }
    TStatusTranslate st;
    // When source and target are the same language, the word comes back as it is with stOk.
    EXPECT_EQ(s->FindWord(nullptr, nullptr, "x", st, en, en), "x");
    EXPECT_EQ(st, TStatusTranslate::stOk);
    // The new row's "Open" stands before the older ones, as "B" did over "A" above, so the latest
    // row wins the look-up.
    s->AddRow({"Open", "C"});
    EXPECT_EQ(s->FindWord(nullptr, nullptr, "Open", st, key, en), "C");
    g3::TLanguage other;
    other.Name = "German:";
    // A target that is not one of the session's columns raises instead of returning a miss.
    EXPECT_THROW(s->FindWord(nullptr, nullptr, "x", st, key, other), g3::ELangException);
    s->CheckInvariants();
}

// A row must hold exactly one word per column, and a row of only empty words is refused with
// nullptr instead of being added. Each following edit is checked with CheckInvariants: deleting
// rows by word, setting and deleting cells, swapping columns and removing a column.
TEST(ItemSession, RowsAndColumnsKeepTheirInvariants) {
    auto s = MakeSession({"U:", "E:", "P:"},
                         {{"k1", "one", "um"}, {"k2", "two", ""}, {"k0", "", "zero"}});
    // Two words for three columns raise.
    EXPECT_THROW(s->AddRow({"a", "b"}), g3::ELangException);
    EXPECT_EQ(s->AddRow({"", "", ""}), nullptr);
    EXPECT_EQ(s->RowCount(), 3);
    // Removes every row whose key column holds "k1". Only one row does, so the count drops from 3
    // to 2.
    s->DeleteRowsWithWord("k1", *s->GetLanguages()[0]);
    EXPECT_EQ(s->RowCount(), 2);
    s->CheckInvariants();
    s->SetCell(0, 2, "dois");
    s->DeleteCell(1, 0);
    s->CheckInvariants();
    // Swapping columns 0 and 2 moves "P:" to the front. An index past the column count raises.
    s->ExchangeLanguages(0, 2);
    s->CheckInvariants();
    EXPECT_EQ(s->GetLanguages()[0]->Name, "P:");
    EXPECT_THROW(s->ExchangeLanguages(0, 7), g3::ELangException);
    // Deleting the only column a row uses removes the row.
    s->DeleteLanguage(*s->GetLanguages()[0]);
    EXPECT_EQ(s->RowCount(), 1);
    s->CheckInvariants();
    // A second column with an existing name is refused with nullptr instead of being added.
    EXPECT_EQ(s->AddLanguage(Column("e:")), nullptr);  // names ignore case
    EXPECT_NE(s->InsertLanguage(0, Column("Z:")), nullptr);
    // Inserting at 0 shifts the former first column to position 1, and its Index field follows the
    // new position.
    EXPECT_EQ(s->GetLanguages()[1]->Index, 1);
    s->CheckInvariants();
}

// The same rows fed through AddRows and through repeated AddRow must give byte-identical saved
// streams. The rows cover duplicate keys, an empty translation, an all-empty row and a key the
// session already holds.
TEST(ItemSession, AddRowsEqualsAddingOneByOne) {
    std::vector<g3::TLanguageWord> rows = {{"b", "x"}, {"a", ""},  {"b", "y"},
                                           {"", ""},   {"c", "x"}, {"a", "z"}};
    auto one = MakeSession({"U:", "E:"}, {{"b", "old"}});
    auto bulk = MakeSession({"U:", "E:"}, {{"b", "old"}});
    for (const auto& r : rows) one->AddRow(r);
    bulk->AddRows(rows);
    std::string a, b;
    // The saved stream is the basis of comparison because it holds the row order and every cell.
    one->SaveToStream(a);
    bulk->SaveToStream(b);
    EXPECT_EQ(a, b);
    bulk->CheckInvariants();
}

// DuplicatesReport lists, under a header line "U" for the column, each key that occurs more than
// once with its count: "b" three times and "c" twice. "a", which occurs once, is left out.
TEST(ItemSession, DuplicatesSearchAndRemarks) {
    auto s = MakeSession(
        {"U:", "E:"}, {{"a", "x"}, {"b", "ABC"}, {"b", "y"}, {"b", "z"}, {"c", "q"}, {"c", "r"}});
    std::vector<std::string> report;
    s->DuplicatesReport(report);
    EXPECT_THAT(report, ElementsAre("U", "  b:3", "  c:2"));
    // With both flags set, "ab" finds row 1, whose English is "ABC". A text found in no row gives
    // -1.
    EXPECT_EQ(s->SearchRow("ab", true, true, nullptr, nullptr), 1);
    EXPECT_EQ(s->SearchRow("zz", true, true, nullptr, nullptr), -1);
    // The added column is created with the second argument true, so UpdateRemarks now takes one
    // value per column, three in all.
    s->AddLanguage(Column("R:", true));
    // A list with no remark text raises. The next list, with "note" in the third place, is stored
    // in column 2.
    EXPECT_THROW(s->UpdateRemarks(0, {"", "", ""}), g3::ELangException);
    s->UpdateRemarks(0, {"", "", "note"});
    EXPECT_EQ(s->RowAt(0)->WordAtColumn(2), "note");
    // ClearRemarks empties the remark cell of row 0 but keeps the row.
    s->ClearRemarks(0);
    EXPECT_EQ(s->RowAt(0)->WordAtColumn(2), "");
    s->CheckInvariants();
}

// Adds nothing to TempDirTest; its Dir folder holds the files the following tests write and read.
class DictionaryFileTest : public TempDirTest {};

// Pins the exact bytes written for integers, strings and the stream signature. Any change in width
// choice or byte order shows up as a readable hex difference.
TEST_F(DictionaryFileTest, TagEncodings) {
    struct IntCase {
        int value;
        const char* hex;
    } ints[] = {{-1, "02 FF"},
                {0, "02 00"},
                {127, "02 7F"},
                {-128, "02 80"},
                {128, "03 80 00"},
                {300, "03 2C 01"},
                {-32768, "03 00 80"},
                {32768, "04 00 80 00 00"},
                {70000, "04 70 11 01 00"}};
    for (const IntCase& c : ints) {
        std::string out;
        g3::WriteLGFInteger(out, c.value);
        EXPECT_EQ(Hex(out), c.hex) << c.value;
    }
    std::string t255, t256;
    // 255 and 256 characters fall on either side of a one-byte length, so they are written with
    // different string tags.
    g3::WriteLGFString(t255, std::string(255, 'x'));
    g3::WriteLGFString(t256, std::string(256, 'x'));
    EXPECT_EQ(Hex(t255.substr(0, 2)), "06 FF");
    EXPECT_EQ(Hex(t256.substr(0, 5)), "0C 00 01 00 00");
    std::string pt;
    g3::WriteLGFString(pt, "Não");  // Windows-1252 on disk
    EXPECT_EQ(Hex(pt), "06 03 4E E3 6F");
    std::string cyr;
    g3::WriteLGFString(cyr, "Я");  // not in Windows-1252: kept whole as UTF-8
    EXPECT_EQ(Hex(cyr), "14 02 00 00 00 D0 AF");
    std::string sig;
    // Even a session with no columns begins its stream with this fixed signature, which the
    // loaders check first.
    g3::TItemSession empty;
    empty.SaveToStream(sig);
    EXPECT_EQ(Hex(sig.substr(0, 10)), "06 08 4D 4C 73 74 72 65 61 6D");
}

// Saves a session, loads it back, saves it again and compares the bytes, once with the 8-bit
// writer and once with the wide one. The session mixes Windows-1252 text, UTF-8 outside that set,
// a 300-character word, a binary flag picture, a width above 65535 and a remark. A matching second
// save shows that the loader reads every field the writer writes.
TEST_F(DictionaryFileTest, ByteExactRoundTrips) {
    auto s = MakeSession({"Unilang:", "Unitext:", "English:", "Portuguese:"},
                         {{"K.1", "Save file", "Save file", "Guardar ficheiro"},
                          {"K.2", std::string(300, 'L'), std::string(300, 'L'), "Não"},
                          {"K.3", "Ünïcode €", "Я", ""}});
    s->AddLanguage(Column("Notes:", true));
    // The picture holds a carriage return, a line feed and a byte above 0x7F, so it must survive
    // as raw bytes.
    s->GetLanguages()[0]->FlagImage().Picture = std::string("\x89PNG\r\n", 6);
    s->GetLanguages()[1]->ColumnWidth = 70000;
    s->GetLanguages()[2]->UserFlag = true;
    s->UpdateRemarks(0, {"", "", "", "", "remark"});
    for (bool wide : {false, true}) {
        std::string first;
        if (wide)
            s->SaveToStreamWide(first);
        else
            s->SaveToStream(first);
        g3::TItemSession back;
        // LoadAllFromStream keeps the remark column, so the second save can include it and match
        // the first.
        back.LoadAllFromStream(first);
        back.CheckInvariants();
        std::string second;
        if (wide)
            back.SaveToStreamWide(second);
        else
            back.SaveToStream(second);
        EXPECT_EQ(Hex(first), Hex(second)) << (wide ? "wide" : "8-bit");
        EXPECT_EQ(back.RowAt(2)->WordAtColumn(2), "Я");
        EXPECT_EQ(back.RowAt(1)->WordAtColumn(3), "Não");
        EXPECT_EQ(back.GetLanguages()[0]->GetFlagImage().Picture, std::string("\x89PNG\r\n", 6));
        EXPECT_EQ(back.GetLanguages()[1]->ColumnWidth, 70000);
    }
}

TEST_F(DictionaryFileTest, WideSaveKeepsTextsThatAreNoUtf8) {
    // Words imported from a file in another encoding: no byte of them, and none after them, is
    // lost (a stray lead byte once took the following characters with it).
    const std::vector<std::string> words = {"M\xE9moire", "\xF6\xF2\xF5}>y", "caf\xC3",
                                            "\xED\xA0\x80 surrogate", "ok \xE2\x82\xAC"};
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < words.size(); ++i) rows.push_back({"K" + std::to_string(i), words[i]});
    auto s = MakeSession({"Unilang:", "English:"}, rows);
    // The column tag gets non-UTF-8 bytes as well, so the wide writer's header is covered along
    // with the words.
    s->GetLanguages()[1]->Tag = "\xF6\xF2\xF5}";
    std::string saved;
    s->SaveToStreamWide(saved);
    g3::TItemSession back;
    back.LoadAllFromStream(saved);
    back.CheckInvariants();
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(back.RowAt(static_cast<int>(i))->WordAtColumn(1), words[i]) << i;
    EXPECT_EQ(back.GetLanguages()[1]->Tag, "\xF6\xF2\xF5}");
}

// Reads one file four ways. LoadFromFile leaves out the remark column, LoadNamedLanguagesFromFile
// picks columns by name, LoadLanguagesFromFile picks them by index, and LoadAllFromFile keeps
// everything.
TEST_F(DictionaryFileTest, FourLoaders) {
    const std::string file = Dir + "d.lgf";
    {
        auto s = MakeSession({"Unilang:", "Unitext:", "English:", "Portuguese:"},
                             {{"k1", "t1", "e1", "p1"}, {"k2", "t2", "", "p2"}});
        s->AddLanguage(Column("Remark:", true));
        s->UpdateRemarks(0, {"", "", "", "", "r1"});
        s->SaveToFile(file);
    }
    g3::TItemSession a;
    ASSERT_TRUE(a.LoadFromFile(file));
    EXPECT_EQ(a.ColumnCount(), 4);  // the remark column is left out
    a.CheckInvariants();
    // A fresh load does not count as an edit.
    EXPECT_FALSE(a.Modified);

    g3::TItemSession b;
    ASSERT_TRUE(
        b.LoadNamedLanguagesFromFile(file, {"Portuguese:", "Unitext:", "Unilang:", "Klingon:"}));
    ASSERT_EQ(b.ColumnCount(), 3);
    EXPECT_EQ(b.GetLanguages()[0]->Name, "Unilang:");
    EXPECT_EQ(b.GetLanguages()[2]->Name, "Portuguese:");
    EXPECT_EQ(b.RowWord(1, *b.GetLanguages()[2]), "p2");
    b.CheckInvariants();

    g3::TItemSession c;
    // Index 99 is out of range and skipped. Indices 4 and 2 select the remark column and English,
    // again in file order, so English comes first and row 0's "r1" lands in column 1.
    ASSERT_TRUE(c.LoadLanguagesFromFile(file, {4, 2, 99}));
    ASSERT_EQ(c.ColumnCount(), 2);
    EXPECT_EQ(c.GetLanguages()[0]->Name, "English:");
    EXPECT_EQ(c.RowWord(0, *c.GetLanguages()[1]), "r1");
    c.CheckInvariants();

    g3::TItemSession d;
    ASSERT_TRUE(d.LoadAllFromFile(file));
    EXPECT_EQ(d.ColumnCount(), 5);
    d.CheckInvariants();

    // A missing file returns false and leaves the columns already loaded in place.
    EXPECT_FALSE(d.LoadFromFile(Dir + "missing.lgf"));
    EXPECT_EQ(d.ColumnCount(), 5);  // unchanged
    // A bare name is looked for beside the executable.
    EXPECT_TRUE(g3::TItemSession().LoadFromFile("d.lgf"));
}

// With twelve columns, the words picked by "C10:" and "C2:" must stay with their own columns after
// both come back in file order, C2 first.
TEST_F(DictionaryFileTest, NamedLoaderKeepsWordsWithTheirColumnsBeyondTen) {
    std::vector<std::string> cols;
    for (int i = 0; i < 12; ++i) cols.push_back("C" + std::to_string(i) + ":");
    std::vector<std::string> row;
    for (int i = 0; i < 12; ++i) row.push_back("w" + std::to_string(i));
    SaveDict("wide.lgf", cols, {row});
    g3::TItemSession s;
    ASSERT_TRUE(s.LoadNamedLanguagesFromFile(Dir + "wide.lgf", {"C10:", "C2:"}));
    EXPECT_EQ(s.RowWord(0, *s.GetLanguages()[0]), "w2");
    EXPECT_EQ(s.RowWord(0, *s.GetLanguages()[1]), "w10");
}

// Every prefix of a good file must either raise the file-level error and leave no rows, or, if the
// cut falls at or after the flag section, load. Odd lengths go through LoadAllFromFile and even
// ones through LoadFromFile, so both paths see cuts.
TEST_F(DictionaryFileTest, DamagedFilesRaiseAndLeaveNoRows) {
    std::string good;
    MakeSession({"Unilang:", "English:"}, {{"k", "v"}, {"k2", "v2"}})->SaveToStream(good);
    // rfind returns the last occurrence of this byte run, which the test uses as the start of the
    // flag section. Only cuts at or past it may load.
    const std::size_t flags = good.rfind(BYTES("\x01\x06\x01Y"));
    ASSERT_NE(flags, std::string::npos);
    // Every truncation is refused with the file-level error; nothing crashes.
    for (std::size_t n = 0; n < good.size(); ++n) {
        testsupport::WriteAll(Dir + "cut.lgf", good.substr(0, n));
        g3::TItemSession s;
        try {
            if (n % 2)
                s.LoadAllFromFile(Dir + "cut.lgf");
            else
                s.LoadFromFile(Dir + "cut.lgf");
            // Only a cut inside the flag section (read quietly, or not at all) may still load.
            EXPECT_GE(n, flags) << n;
        } catch (const g3::ELangException& e) {
            EXPECT_THAT(e.what(), HasSubstr("is not MultiLanguage dictinary.")) << n;
            EXPECT_EQ(s.RowCount(), 0) << n;
        }
    }
    // Hand-built files, each breaking one rule named in its label: a bad signature, an oversized
    // length, a word position past the list, a word owned by no row, two column names that differ
    // only in case, and a row with too few cells. Each must raise the exact file-level message
    // with a non-empty Detail.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"signature", BYTES("\x06\x08MLstreaX\x01\x00\x01\x00\x01\x00")},
        {"huge length", BYTES("\x06\x08MLstream\x01\x0C\xFF\xFF\xFF\x7F")},
        {"position beyond word list",
         BYTES("\x06\x08MLstream\x01\x06\x02U:\x06\x00\x06\x00\x02\x00\x08\x08\x02\x00\x08\x00"
               "\x01\x01\x02\x05\x00\x00\x01\x06\x01k\x00")},
        {"word without row",
         BYTES("\x06\x08MLstream\x01\x06\x02U:\x06\x00\x06\x00\x02\x00\x08\x08\x02\x00\x08\x00"
               "\x01\x00\x01\x06\x01k\x00")},
        {"two columns of one name",
         BYTES(
             "\x06\x08MLstream\x01\x06\x02U:\x06\x00\x06\x00\x02\x00\x08\x08\x02\x00\x08"
             "\x06\x02u:\x06\x00\x06\x00\x02\x00\x08\x08\x02\x00\x08\x00\x01\x00\x01\x00\x01\x00")},
        {"short row",
         BYTES("\x06\x08MLstream\x01\x06\x02U:\x06\x00\x06\x00\x02\x00\x08\x08\x02\x00\x08\x00"
               "\x01\x01\x00\x00\x01\x00")},
    };
    for (const Case& c : cases) {
        testsupport::WriteAll(Dir + "bad.lgf", c.data);
        g3::TItemSession s;
        try {
            s.LoadFromFile(Dir + "bad.lgf");
            // Reaching this line means the damaged file loaded, which counts as a failure.
            ADD_FAILURE() << c.what;
        } catch (const g3::ELangException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "File " + Dir + "bad.lgf is not MultiLanguage dictinary.")
                << c.what;
            // Detail carries the specific cause, while what() keeps the generic file message.
            EXPECT_FALSE(e.Detail().empty()) << c.what;
        }
    }
}

// DictionaryBackupName keeps only the file name and puts "~" in front of the part after the last
// dot, or appends ".~" when there is no dot. Three saves to one path leave the third in the file
// and the second in the backup.
TEST_F(DictionaryFileTest, SaveKeepsABackupAndFailuresKeepTheOldFile) {
    EXPECT_EQ(g3::DictionaryBackupName("app.lgf"), "app.~lgf");
    EXPECT_EQ(g3::DictionaryBackupName("/x/a.b.lgf"), "a.b.~lgf");
    EXPECT_EQ(g3::DictionaryBackupName("name"), "name.~");
    auto s1 = MakeSession({"U:"}, {{"one"}});
    auto s2 = MakeSession({"U:"}, {{"two"}});
    auto s3 = MakeSession({"U:"}, {{"three"}});
    s1->SaveToFile(Dir + "dict.lgf");
    s2->SaveToFile(Dir + "dict.lgf");
    s3->SaveToFile(Dir + "dict.lgf");
    g3::TItemSession back, backup;
    back.LoadFromFile(Dir + "dict.lgf");
    backup.LoadFromFile(Dir + "dict.~lgf");
    EXPECT_EQ(back.RowWord(0, *back.GetLanguages()[0]), "three");
    EXPECT_EQ(backup.RowWord(0, *backup.GetLanguages()[0]), "two");
    // A bare name is saved beside the executable.
    s1->SaveToFile("plain.lgf");
    EXPECT_TRUE(u3::FileExists(Dir + "plain.lgf"));
    // A folder that cannot be written: the save raises, the old file stays.
    if (geteuid() != 0) {
        mkdir((Dir + "ro").c_str(), 0700);
        s1->SaveToFile(Dir + "ro/d.lgf");
        // Mode 0500 removes write permission from the folder. It is set back to 0700 before the
        // old file is read.
        chmod((Dir + "ro").c_str(), 0500);
        EXPECT_THROW(s2->SaveToFile(Dir + "ro/d.lgf"), g3::ELangException);
        chmod((Dir + "ro").c_str(), 0700);
        g3::TItemSession old;
        old.LoadFromFile(Dir + "ro/d.lgf");
        EXPECT_EQ(old.RowWord(0, *old.GetLanguages()[0]), "one");
    }
    EXPECT_THROW(s1->SaveToFile(Dir + "no/such/folder/d.lgf"), g3::ELangException);
}

// Each row becomes one line per non-empty cell, the column tag followed by ">" and the word, and a
// blank line ends the row. "K3" has an empty English cell, so only its key line is written. The
// ">" inside "Two > three" is kept unchanged.
TEST_F(DictionaryFileTest, TextExchangeRoundTrip) {
    auto s =
        MakeSession({"Unilang:", "English:"}, {{"KEY", "Text"}, {"K2", "Two > three"}, {"K3", ""}});
    EXPECT_THAT(s->TextExchangeLines(),
                ElementsAre("-Unilang::>KEY", "-English::>Text", "", "-Unilang::>K2",
                            "-English::>Two > three", "", "-Unilang::>K3", ""));
    ASSERT_TRUE(s->ExportToText(Dir + "x.txt"));
    g3::TItemSession back;
    ASSERT_TRUE(back.ImportFromText(Dir + "x.txt"));
    ASSERT_EQ(back.ColumnCount(), 2);
    EXPECT_EQ(back.GetLanguages()[0]->Name, "Unilang:");
    // The tag read back is the one written in the text, "-English::", so the re-exported lines
    // match the original.
    EXPECT_EQ(back.GetLanguages()[1]->Tag, "-English::");
    EXPECT_EQ(back.TextExchangeLines(), s->TextExchangeLines());
    back.CheckInvariants();
    // Exporting over an existing file leaves the previous one as "x.~txt", the same backup naming
    // as for dictionaries.
    ASSERT_TRUE(s->ExportToText(Dir + "x.txt"));
    EXPECT_TRUE(u3::FileExists(Dir + "x.~txt"));
    back.Import(Dir + "x.txt", 4);  // does nothing
    EXPECT_EQ(back.RowCount(), 3);
    // A missing text file returns false instead of raising.
    EXPECT_FALSE(back.ImportFromText(Dir + "missing.txt"));
}

// With "-mldebug" on the command line, a new session logs misses. Two identical misses produce
// exactly one record: the tag lines, then a blank line, all with CRLF line ends.
TEST_F(DictionaryFileTest, DebugLogWritesEachMissOnce) {
    g3::ClearDebugLines();
    g3::SetLangCommandLine({"-mldebug"});
    auto s = MakeSession({"Unilang:", "English:"}, {{"k", "v"}});
    ASSERT_TRUE(s->DebugLog);
    TStatusTranslate st;
    s->FindWord(nullptr, nullptr, "Missing", st, *s->GetLanguages()[0], *s->GetLanguages()[1]);
    s->FindWord(nullptr, nullptr, "Missing", st, *s->GetLanguages()[0], *s->GetLanguages()[1]);
    EXPECT_EQ(testsupport::ReadAll(Dir + "MLDebug.log"),
              "-Unilang::>Missing\r\n-English::>Missing\r\n-ParentObject:>Unknown\r\n-ClassObject:>"
              "Nil\r\n"
              "-ObjectName:>Nil\r\n-PropertyName:>Unknown\r\n-Items:>Unknown\r\n\r\n");
    g3::ClearDebugLines();
}

// Overwrites 1 to 4 bytes of a valid stream in each of 2000 rounds. Each load must either raise
// ELangException or leave a session that passes CheckInvariants. Rounds alternate between the two
// loaders.
TEST_F(DictionaryFileTest, CorruptedBytesNeverCrash) {
    std::string good;
    auto s = MakeSession({"Unilang:", "Unitext:", "English:"},
                         {{"k1", "t1", "e1"}, {"k2", "t2", ""}, {"k3", "", "e3"}});
    s->SaveToStream(good);
    unsigned seed = 12345;
    // A fixed-seed linear congruential generator hits the same bytes on every run, so a failure
    // can be reproduced. The arithmetic is unsigned, so wrap-around is defined.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string bad = good;
        for (int k = 0; k < 1 + round % 4; ++k)
            bad[next() % bad.size()] = static_cast<char>(next() >> 16);
        g3::TItemSession t;
        try {
            if (round % 2)
                t.LoadAllFromStream(bad);
            else
                t.LoadFromStream(bad);
            t.CheckInvariants();  // whatever loads is consistent
        } catch (const g3::ELangException&) {
        }
    }
}
