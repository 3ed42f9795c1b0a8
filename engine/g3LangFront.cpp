/*
 * Keeps the process-wide language state and a fixed table of 33 languages, and turns language
 * numbers into the dictionary column names the translation component works with. InitMultiLanguage
 * builds the component from the current and main language, OpenMultiLanguage loads a dictionary
 * with their columns, the Translate functions send every look-up through it, and DoneMultiLanguage
 * closes and resets it all. The state lives in one function-local FrontState, and the setters,
 * look-ups and life-cycle calls take the recursive TranslationLock, so a caller already holding it
 * can still call them.
 */
#include "g3LangFront.h"

#include <cstdio>

#include "g3LangUtil.h"

namespace g3 {

namespace {

// Current starts as English and Main as Unilang; DoneMultiLanguage restores these same values.
// MLSwitch and LngLog are set together by InitMultiLanguage and cleared together by
// DoneMultiLanguage.
struct FrontState {
    int Current = kLangEnglish;
    int Main = kLangUnilang;
    std::unique_ptr<TMultiLanguage> Component;
    bool MLSwitch = false;
    std::FILE* LngLog = nullptr;
};

// A function-local static, built on first use, so the state exists before any other static needs
// it.
FrontState& State() {
    static FrontState s;
    return s;
}

struct LangRow {
    const char* Name;
    const char* Code;
};

// The position of a row is its language number. Rows with an empty code can only be found by
// FindByCode(""), and that returns the first of them, Unilang.
constexpr LangRow kTable[kLanguageCount] = {
    {"Unilang", ""},      {"Unitext", ""},         {"English", "en"},   {"German", "de"},
    {"Russian", "ru"},    {"French", "fr"},        {"Spanish", "es"},   {"Belarus", ""},
    {"Israel", ""},       {"Italian", "it"},       {"Chinese", "zh"},   {"Finnish", "fi"},
    {"Japanese", "ja"},   {"Swedish", "sv"},       {"Czech", "cs"},     {"remUser1", ""},
    {"remUser2", ""},     {"Bulgarian", "bg"},     {"Danish", "da"},    {"Estonian", "et"},
    {"Greek", "el"},      {"Hungarian", "hu"},     {"Irish", "ga"},     {"Icelandic", "is"},
    {"Lithuanian", "lt"}, {"Luxembourgish", "lu"}, {"Dutch", "nl"},     {"Polish", "pl"},
    {"Portuguese", "pt"}, {"Romanian", "ro"},      {"Slovenian", "sl"}, {"Slovak", "sk"},
    {"Turkish", "tr"},
};

// Column names, each cut to 15 characters.
struct ColumnNames {
    std::string Names[kLanguageCount];
    // Built once, on the first LanguageColumnName call, from the shared table, so "German" becomes
    // "German:" here.
    ColumnNames() {
        const TAvailableLanguageList& list = AvailableLanguages();
        for (int n = 0; n < kLanguageCount; ++n) {
            const TAvailableLanguage* l = list.FindByIndex(n);
            if (l) Names[n] = l->ColumnName.substr(0, 15);
        }
    }
};

const ColumnNames& Columns() {
    static ColumnNames c;
    return c;
}

// Gives -1 for anything outside 0..32, e.g. 33 or -2, which the callers treat as "ignore" or
// "empty name".
int ClampIndex(int i) {
    return (i >= 0 && i < kLanguageCount) ? i : -1;
}

}  // namespace

TAvailableLanguageList::TAvailableLanguageList() {
    // The cast to uint8_t cannot lose bits, since i stays below 33.
    for (int i = 0; i < kLanguageCount; ++i)
        AddLanguage(kTable[i].Name, kTable[i].Code, static_cast<std::uint8_t>(i));
}

TAvailableLanguage* TAvailableLanguageList::AddLanguage(const std::string& name,
                                                        const std::string& code,
                                                        std::uint8_t index) {
    auto l = std::make_unique<TAvailableLanguage>();
    l->Code = code;
    // The column name is the plain name with a colon, e.g. "English:", matching the column headers
    // of a dictionary.
    l->ColumnName = name + ":";
    l->Name = name;
    l->Index = index;
    fItems.push_back(std::move(l));
    return fItems.back().get();
}

const TAvailableLanguage* TAvailableLanguageList::FindByCode(const std::string& code) const {
    // Linear search where the first match wins; for an empty code that is Unilang (0), not
    // Unitext.
    for (const auto& l : fItems)
        if (u3::SameText(l->Code, code)) return l.get();
    return nullptr;
}

const TAvailableLanguage* TAvailableLanguageList::FindByIndex(int index) const {
    for (const auto& l : fItems)
        if (l->Index == index) return l.get();
    return nullptr;
}

const TAvailableLanguageList& AvailableLanguages() {
    static TAvailableLanguageList list;
    return list;
}

std::string LanguageColumnName(int index) {
    int i = ClampIndex(index);
    return i < 0 ? std::string() : Columns().Names[i];
}

int LanguageIndexOfCode(const std::string& code) {
    const TAvailableLanguage* l = AvailableLanguages().FindByCode(code);
    // An unknown code falls back to 1 (Unitext), e.g. "xx" gives 1, while "" gives 0 because
    // Unilang has an empty code.
    return l ? l->Index : 1;
}

int LanguageIndexOfCodeDef(const std::string& code, int defaultIndex) {
    // Any exception from the look-up is swallowed and turned into defaultIndex.
    try {
        const TAvailableLanguage* l = AvailableLanguages().FindByCode(code);
        return l ? l->Index : defaultIndex;
    } catch (...) {
        return defaultIndex;
    }
}

std::string LanguageCodeOfIndex(int index) {
    const TAvailableLanguage* l = AvailableLanguages().FindByIndex(index);
    return l ? l->Code : std::string();
}

std::recursive_mutex& TranslationLock() {
    static std::recursive_mutex m;
    return m;
}

int CurrentLanguage() {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    return State().Current;
}

void SetCurrentLanguage(int index) {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    // An out-of-range index is ignored and the previous language stays.
    if (ClampIndex(index) >= 0) State().Current = index;
}

int MainLanguage() {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    return State().Main;
}

void SetMainLanguage(int index) {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    if (ClampIndex(index) >= 0) State().Main = index;
}

std::string MarkUntranslated(const std::string& text) {
    if (text.empty()) return text;
    // A single word gets a leading underscore unless it already has one, e.g. "Save" becomes
    // "_Save". Text with spaces gets no prefix; its spaces turn into underscores instead.
    if (text.find(' ') == std::string::npos) return text[0] == '_' ? text : "_" + text;
    std::string r = text;
    for (char& c : r)
        if (c == ' ') c = '_';
    return r;
}

namespace {

// Whether some open dictionary holds the two columns (else nothing can be translated, and the
// built-in default is shown as it is).
bool AnyDictionaryHolds(const std::string& a, const std::string& b) {
    // The two columns may sit in different open sessions; each flag is set on its own, and both
    // must be found somewhere.
    TLangSession& ls = LangSession();
    bool hasA = false, hasB = false;
    for (int i = 0; i < ls.Count(); ++i) {
        TItemSession* s = ls.GetSession(i);
        if (!s) continue;
        if (s->GetLanguages().Contains(a)) hasA = true;
        if (s->GetLanguages().Contains(b)) hasB = true;
    }
    return hasA && hasB;
}

}  // namespace

std::string TranslateTextByNames(const std::string& key, const std::string& defaultText,
                                 TStatusTranslate& status, const std::string& sourceName,
                                 const std::string& targetName) {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    // The status is reset first so no stale value leaks out; without a component the default text
    // comes back with stNo.
    status = TStatusTranslate::stNo;
    TMultiLanguage* ml = State().Component.get();
    if (!ml) return defaultText;
    std::string result =
        ml->TranslateByNames(nullptr, nullptr, key, defaultText, status, sourceName, targetName);
    // A text without a translation is shown as its default; only a translator's run (the "ML"
    // switch) shows it marked, so that what is missing stands out.
    if (status == TStatusTranslate::stNo && State().MLSwitch &&
        AnyDictionaryHolds(sourceName, targetName))
        result = MarkUntranslated(result);
    // A bare "-" (a separator) would be marked as "_-"; this step turns it back into "-".
    if (result == "_-") result = "-";
    return result;
}

std::string TranslateTextEx(const std::string& key, const std::string& defaultText,
                            TStatusTranslate& status, int source, int target) {
    // Numbers outside 0..32 become empty column names and are passed on as such.
    return TranslateTextByNames(key, defaultText, status, LanguageColumnName(source),
                                LanguageColumnName(target));
}

std::string TranslateText(const std::string& key, const std::string& defaultText, int source,
                          int target) {
    TStatusTranslate status = TStatusTranslate::stNo;
    return TranslateTextEx(key, defaultText, status, source, target);
}

void InitMultiLanguage() {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    FrontState& s = State();
    const std::vector<std::string>& params = LangCommandLine();
    // The switch needs exactly one parameter, spelled "ML" with that exact case. The LngLog check
    // stops a second Init from reopening the log file.
    if (params.size() == 1 && params[0] == "ML" && !s.LngLog) {
        s.MLSwitch = true;
        s.LngLog = std::fopen("lng.log", "wb");
        if (!s.LngLog) throw ELangException("Cannot create file lng.log");
    }
    // Any earlier component is replaced and freed, so a repeated Init starts fresh.
    auto ml = std::make_unique<TMultiLanguage>();
    ml->SetAllFind(true);
    ml->SetLangMainName(LanguageColumnName(s.Main));
    ml->SetLanguageByName(LanguageColumnName(s.Current));
    s.Component = std::move(ml);
}

TMultiLanguage* OpenMultiLanguage(const std::string& fileName) {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    FrontState& s = State();
    if (!s.Component) return nullptr;
    // When the current language is the main one, only it and Unitext are opened; otherwise the
    // current language, Unitext and the main language are opened.
    if (s.Current == s.Main)
        s.Component->OpenLanguages(fileName,
                                   {LanguageColumnName(s.Main), LanguageColumnName(kLangUnitext)});
    else
        s.Component->OpenLanguages(fileName,
                                   {LanguageColumnName(s.Current), LanguageColumnName(kLangUnitext),
                                    LanguageColumnName(s.Main)});
    s.Component->SetLanguageByName(LanguageColumnName(s.Current));
    return s.Component.get();
}

void SetMultiLanguageFile(const std::string& fileName) {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    if (State().Component) State().Component->SetFileName(fileName);
}

void DoneMultiLanguage() {
    std::lock_guard<std::recursive_mutex> g(TranslationLock());
    FrontState& s = State();
    // The log is closed only when the ML switch opened it; the languages then go back to the
    // FrontState defaults.
    if (s.MLSwitch && s.LngLog) {
        std::fclose(s.LngLog);
        s.LngLog = nullptr;
    }
    s.MLSwitch = false;
    if (s.Component) {
        s.Component->CloseDictionary(s.Component->FileName());
        s.Component.reset();
    }
    s.Current = kLangEnglish;
    s.Main = kLangUnilang;
}

TMultiLanguage* MultiLanguage() {
    return State().Component.get();
}

}  // namespace g3
