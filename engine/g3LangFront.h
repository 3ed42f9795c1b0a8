// The language table and the translation front end: every translated text of the system is
// asked for through TranslateText (key, default text, source and target language numbers).
// Languages are numbers 0 to 32 into a fixed table; column 0 "Unilang:" holds the keys of a
// dictionary, column 1 "Unitext:" the built-in texts, the others translations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "g3LangEngine.h"

namespace g3 {

struct TAvailableLanguage {
    std::string Code;
    std::string ColumnName;
    std::string Name;
    std::uint8_t Index = 0;
};

class TAvailableLanguageList {
public:
    // The table of the 33 known languages.
    TAvailableLanguageList();
    TAvailableLanguage* AddLanguage(const std::string& name, const std::string& code,
                                    std::uint8_t index);
    // First entry whose code equals `code` without regard to case (empty: the first without one).
    const TAvailableLanguage* FindByCode(const std::string& code) const;
    const TAvailableLanguage* FindByIndex(int index) const;
    int Count() const { return static_cast<int>(fItems.size()); }
    const TAvailableLanguage& operator[](int i) const {
        return *fItems.at(static_cast<std::size_t>(i));
    }

private:
    std::vector<std::unique_ptr<TAvailableLanguage>> fItems;
};

constexpr int kLanguageCount = 33;
constexpr int kLangUnilang = 0;
constexpr int kLangUnitext = 1;
constexpr int kLangEnglish = 2;
constexpr int kLangPortuguese = 28;

// The process-wide table (exists for the whole run).
const TAvailableLanguageList& AvailableLanguages();
// Column name of language n ("English:"); empty outside 0..32.
std::string LanguageColumnName(int index);

// Raises ELangException "AvailableLanguageList is not assigned" only when the table is gone.
int LanguageIndexOfCode(const std::string& code);  // 1 for an unknown code
int LanguageIndexOfCodeDef(const std::string& code, int defaultIndex);
std::string LanguageCodeOfIndex(int index);  // empty when none

// Process-wide language state.
int CurrentLanguage();
void SetCurrentLanguage(int index);
int MainLanguage();
void SetMainLanguage(int index);

// "Hello" -> "_Hello"; "Hello world" -> "Hello_world"; "_x" and "" unchanged.
std::string MarkUntranslated(const std::string& text);

// The one translated-text entry. A text without a translation comes back as its default (the
// dictionary's built-in text, else `defaultText`); marked only in a translator's run (the "ML"
// switch) while an open dictionary holds the two columns.
std::string TranslateText(const std::string& key, const std::string& defaultText, int source,
                          int target);
std::string TranslateTextEx(const std::string& key, const std::string& defaultText,
                            TStatusTranslate& status, int source, int target);
std::string TranslateTextByNames(const std::string& key, const std::string& defaultText,
                                 TStatusTranslate& status, const std::string& sourceName,
                                 const std::string& targetName);

// Creates the translation component (AllFind on, main and current language from the state).
void InitMultiLanguage();
// Opens the dictionary with the columns of the current and main languages; nullptr without
// a component. Errors propagate.
TMultiLanguage* OpenMultiLanguage(const std::string& fileName);
// Hands a dictionary file to the component (the application's dictionaries); errors propagate.
void SetMultiLanguageFile(const std::string& fileName);
// Closes the component's dictionary, frees the component, resets the languages.
void DoneMultiLanguage();
// The component, or nullptr.
TMultiLanguage* MultiLanguage();

// The lock that serialises the translation engine; held by TranslateText and by callers that
// run several look-ups as one (form translation).
std::recursive_mutex& TranslationLock();

}  // namespace g3
