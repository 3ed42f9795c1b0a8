// The dictionaries the tool ships, as the build compiles them from resources/lang and the
// windows' text forms: every text the tool shows has its Portuguese text, and no text carries
// the "_" that stands for a blank in a word's key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "g3LangItemSession.h"

#if defined(E3_LANG_APP_DICT) && defined(E3_LANG_DB_DICT)

namespace {

const g3::TLanguage* ColumnNamed(const g3::TItemSession& s, const std::string& name) {
    for (int i = 0; i < s.ColumnCount(); ++i)
        if (s.GetLanguages()[i]->Name == name) return s.GetLanguages()[i];
    return nullptr;
}

}  // namespace

TEST(ShippedDictionaries, EveryTextHasItsPortugueseTextAndNoKeyUnderscore) {
    for (const char* file : {E3_LANG_APP_DICT, E3_LANG_DB_DICT}) {
        g3::TItemSession s;
        ASSERT_TRUE(s.LoadFromFile(file)) << file;
        const g3::TLanguage* key = ColumnNamed(s, "Unilang:");
        const g3::TLanguage* english = ColumnNamed(s, "English:");
        const g3::TLanguage* portuguese = ColumnNamed(s, "Portuguese:");
        ASSERT_TRUE(key && portuguese) << file;
        ASSERT_GT(s.RowCount(), 0) << file;
        std::vector<std::string> missing, underscored;
        for (int row = 0; row < s.RowCount(); ++row) {
            const std::string k = s.RowWord(row, *key);
            const std::string pt = s.RowWord(row, *portuguese);
            if (pt.empty()) missing.push_back(k);
            for (const g3::TLanguage* shown : {english, portuguese}) {
                if (!shown) continue;
                const std::string text = s.RowWord(row, *shown);
                if (text.find('_') != std::string::npos)
                    underscored.push_back(k + " (" + shown->Name + ") = " + text);
            }
        }
        std::string list;
        for (const auto& k : missing) list += "\n  " + k;
        EXPECT_TRUE(missing.empty()) << file << ": no Portuguese text for" << list;
        list.clear();
        for (const auto& k : underscored) list += "\n  " + k;
        EXPECT_TRUE(underscored.empty()) << file << ":" << list;
    }
}

// Words the code looks up from tables of its own, not by a literal call: the folder dialogs'
// titles of the settings page. Each is in the dictionary with its Portuguese text.
TEST(ShippedDictionaries, TheFolderDialogsTitlesAreWordsOfTheDictionary) {
    g3::TItemSession s;
    ASSERT_TRUE(s.LoadFromFile(E3_LANG_APP_DICT));
    const g3::TLanguage* key = ColumnNamed(s, "Unilang:");
    const g3::TLanguage* portuguese = ColumnNamed(s, "Portuguese:");
    ASSERT_TRUE(key && portuguese);
    const std::pair<const char*, const char*> titles[] = {
        {"SRC.FrmLog.BrowseBackupToZIP.Title", "Diret\u00f3rio de backup"},
        {"SRC.FrmLog.BrowseExportToZIP.Title", "Diret\u00f3rio de exporta\u00e7\u00e3o"},
        {"SRC.FrmLog.BrowseImportFromDirectory.Title", "Diret\u00f3rio de importa\u00e7\u00e3o"},
    };
    for (const auto& [name, pt] : titles) {
        std::string found = "(missing)";
        for (int row = 0; row < s.RowCount(); ++row)
            if (s.RowWord(row, *key) == name) found = s.RowWord(row, *portuguese);
        EXPECT_EQ(found, pt) << name;
    }
}

// Every access key of the shipped texts stands under a letter that shows its underline: none
// under a letter whose tail goes below the line (g, j, p, q, y), where the underline disappears.
TEST(ShippedDictionaries, EveryAccessKeyStandsUnderALetterThatShowsIt) {
    g3::TItemSession s;
    ASSERT_TRUE(s.LoadFromFile(E3_LANG_APP_DICT));
    const g3::TLanguage* key = ColumnNamed(s, "Unilang:");
    ASSERT_TRUE(key);
    std::string hidden;
    for (const char* column : {"English:", "Portuguese:"}) {
        const g3::TLanguage* shown = ColumnNamed(s, column);
        if (!shown) continue;
        for (int row = 0; row < s.RowCount(); ++row) {
            const std::string text = s.RowWord(row, *shown);
            for (std::size_t at = text.find('&'); at != std::string::npos && at + 1 < text.size();
                 at = text.find('&', at + 2)) {
                const char letter = text[at + 1];
                if (std::string("gjpqy").find(letter) != std::string::npos)
                    hidden += "\n  " + s.RowWord(row, *key) + " (" + column + ") = " + text;
            }
        }
    }
    EXPECT_TRUE(hidden.empty()) << "an access key under a letter with a tail:" << hidden;
}

#endif
