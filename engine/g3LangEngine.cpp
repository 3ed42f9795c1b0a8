#include "g3LangEngine.h"

#include "g3LangComponent.h"
#include "g3LangDebug.h"
#include "g3LangDialogs.h"
#include "g3LangUtil.h"
#include "u3Utils.h"

namespace g3 {

namespace {

const char* const kNotRegistered = "Language \"%s\" is not registered.";
const char* const kNotExist = "Language \"%s\" does not exist.";
// A look-up into "Unilang:" is returned as found, with no fallback and no reference following;
// "Unitext:" is the column a missing word is retried through.
const char* const kUnilang = "Unilang:";
const char* const kUnitext = "Unitext:";

}  // namespace

// ---- TLangSession ----------------------------------------------------------------------------

TLangSession& LangSession() {
    // Built on the first call and shared by every TMultiLanguage, so a dictionary closed through
    // one instance is closed for all of them.
    static TLangSession s;
    return s;
}

// Returns the first match, so "Dict.lng" and "DICT.LNG" find the same entry.
int TLangSession::IndexOf(const std::string& fileName) const {
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        if (u3::SameText(fEntries[i].Name, fileName)) return static_cast<int>(i);
    return -1;
}

int TLangSession::OpenDictionary(const std::string& fileName) {
    // An entry that is already there keeps its session, and the -1 tells callers not to load the
    // file again.
    if (IndexOf(fileName) >= 0) return -1;
    fEntries.push_back(Entry{fileName, std::make_unique<TItemSession>()});
    return Count() - 1;
}

void TLangSession::CloseDictionary(const std::string& fileName) {
    int i = IndexOf(fileName);
    // Erasing destroys the entry's session, so no TItemSession pointer or row taken from it may be
    // used afterwards.
    if (i >= 0) fEntries.erase(fEntries.begin() + i);
}

TItemSession* TLangSession::Find(const std::string& fileName) const {
    int i = IndexOf(fileName);
    return i < 0 ? nullptr : fEntries[static_cast<std::size_t>(i)].Session.get();
}

void TLangSession::Add(const std::string& fileName) {
    // Adds no session and does no duplicate check; Find and GetSession return nullptr for such an
    // entry, and the look-up loops skip it.
    fEntries.push_back(Entry{fileName, nullptr});
}

int TLangSession::FirstColumnCount() const {
    // Returns 0 for an empty list, or when the first entry was registered by Add without a
    // session.
    if (fEntries.empty() || !fEntries.front().Session) return 0;
    return fEntries.front().Session->ColumnCount();
}

void TLangSession::Clear() {
    while (!fEntries.empty()) fEntries.pop_back();
}

// ---- TMultiLanguage --------------------------------------------------------------------------

TMultiLanguage::TMultiLanguage(ITranslatableComponent* owner) : fOwner(owner) {
    // The switch text is lower-cased once a translator chose "ignore all": then no parameter
    // (upper-cased) matches it any more.
    const std::string dlg = DebugDialogSwitch();
    // Parameters are compared upper-cased, so "-mldebug" turns logging on as well; an empty switch
    // text never turns the dialog on.
    for (const std::string& p : LangCommandLine()) {
        std::string up = lang::Upper(p);
        if (up == "-MLDEBUG") DebugLog = true;
        if (!dlg.empty() && up == dlg) DebugDialog = true;
    }
}

TMultiLanguage::~TMultiLanguage() = default;

void TMultiLanguage::SetLangMainName(const std::string& value) {
    if (value == fLangMainName) return;
    fLangMainName = value;
    // A non-empty name takes over from the number. No setter reopens anything; the choice is only
    // used by the next ChooseMain.
    if (!value.empty()) fLangMainNumber = -1;
}

void TMultiLanguage::SetLangMainNumber(int value) {
    if (value == fLangMainNumber) return;
    fLangMainNumber = value;
    if (value != -1) fLangMainName.clear();
}

void TMultiLanguage::SetFileName(const std::string& value) {
    // The comparison is with the stored, possibly expanded name, so setting a bare name again
    // reruns the open, which finds the file registered and only chooses the main language anew.
    if (value == fFileName) return;
    if (u3::ExtractFileName(value) == value)
        fFileName = u3::ExtractFilePath(u3::GetExeFileName()) + value;
    else
        fFileName = value;
    if (!fFileName.empty()) OpenDictionaryFile();
}

void TMultiLanguage::ChooseMain(TItemSession* session) {
    if (!session || session->ColumnCount() == 0)
        throw ELangException("No languages in dictionary.");
    const TLanguage* main = nullptr;
    // Neither name nor number set gives column 0. Otherwise the name is used, then the number; for
    // example, number 3 in a two-column dictionary throws 'Language "3" does not exist.'
    if (fLangMainName.empty() && fLangMainNumber == -1) {
        main = session->GetLanguages()[0];
    } else if (!fLangMainName.empty()) {
        main = session->GetLanguages().FindLanguage(fLangMainName);
        if (!main) throw ELangException(LangMessage(kNotExist, fLangMainName));
    } else {
        if (fLangMainNumber < 0 || fLangMainNumber >= session->ColumnCount())
            throw ELangException(LangMessage(kNotExist, std::to_string(fLangMainNumber)));
        main = session->GetLanguages()[fLangMainNumber];
    }
    // All three start on the same column, so the first switch translates from main.
    fLangMain.Assign(*main);
    fLangPrevious.Assign(fLangMain);
    fLangCurrent.Assign(fLangMain);
}

void TMultiLanguage::OpenDictionaryFile() {
    TLangSession& ls = LangSession();
    int position = ls.OpenDictionary(fFileName);
    // A load error reaches the caller; the entry stays registered with what was loaded (a failed
    // load leaves its columns and no rows, so the look-ups simply find nothing there).
    if (position >= 0) ls.GetSession(position)->LoadFromFile(fFileName);
    // This is reached only when loading did not throw; for a file already open, main is chosen
    // from the session another instance loaded.
    ChooseMain(ls.Find(fFileName));
}

void TMultiLanguage::OpenLanguages(const std::string& fileName,
                                   const std::vector<std::string>& columns) {
    // The name is stored without SetFileName's folder expansion; for a file already registered,
    // its earlier columns stay and `columns` is ignored.
    fFileName = fileName;
    TLangSession& ls = LangSession();
    int position = ls.OpenDictionary(fileName);
    if (position >= 0) ls.GetSession(position)->LoadNamedLanguagesFromFile(fileName, columns);
    ChooseMain(ls.Find(fileName));
}

void TMultiLanguage::CloseDictionary(const std::string& fileName) {
    LangSession().CloseDictionary(fileName);
}

void TMultiLanguage::SetLanguageByName(const std::string& name) {
    TItemSession* s = LangSession().Find(fFileName);
    // A dictionary that is not open means the call does nothing, while an unknown name throws.
    if (!s) return;
    const TLanguage* l = s->GetLanguages().FindLanguage(name);
    if (!l) throw ELangException(LangMessage(kNotRegistered, name));
    SetLanguage(*l);
}

void TMultiLanguage::SetLanguageByNumber(int number) {
    TItemSession* s = LangSession().Find(fFileName);
    if (!s) return;
    if (number < 0 || number >= s->ColumnCount())
        throw ELangException(LangMessage(kNotRegistered, std::to_string(number)));
    SetLanguage(*s->GetLanguages()[number]);
}

void TMultiLanguage::SetLanguage(const TLanguage& language) {
    bool canChange = true;
    // The hook gets a copy, so it may point newLng elsewhere or set it to nullptr to cancel
    // without touching the argument or the stored languages.
    TLanguage chosen;
    chosen.Assign(language);
    TLanguage* newLng = &chosen;
    if (OnLangChangeBefore) {
        OnLangChangeBefore(this, fLangPrevious, newLng, canChange);
        if (!canChange) return;
        if (!newLng) return;
    }
    // Objects are compared by identity, not by name: fLangCurrent itself skips the switch but
    // still notifies, while a copy of it runs the switch in full.
    if (newLng != &fLangCurrent && &language != &fLangCurrent) {
        // Previous is saved first, so TranslateComponent translates from the old language to the
        // new one.
        fLangPrevious.Assign(fLangCurrent);
        fLangCurrent.Assign(*newLng);
        // Without an owner the switch ends here (the program's own component has none).
        if (!fOwner) return;
        if (TranslateForm) TranslateComponent(*fOwner, fLangPrevious, fLangCurrent);
        // Done once, on the first switch with an owner; each owned component is matched, ignoring
        // case, against every entry, so a name listed twice is bound at both indices.
        if (BindPending) {
            for (ITranslatableComponent* c : fOwner->OwnedComponents()) {
                if (!c) continue;
                for (std::size_t i = 0; i < fListComponents.size(); ++i)
                    if (u3::SameText(fListComponents[i].Name, c->ComponentName()))
                        BindComponent(fOwner, *c, static_cast<int>(i));
            }
            BindPending = false;
        }
        // This runs after binding, so rows bound just now are applied in the new language.
        ApplyLanguage(fLangCurrent);
    }
    if (DesignerML) DesignerML->LanguageChanged(fLangCurrent.Index);
    if (OnLangChangeAfter) OnLangChangeAfter(this, fLangPrevious, fLangCurrent);
}

void TMultiLanguage::SetLangMain(const TLanguage& language) {
    // Passing fLangMain does nothing; any other language goes to SetLanguage, which changes only
    // the current language.
    if (&language == &fLangMain) return;
    SetLanguage(language);
}

void TMultiLanguage::SetLangPrevious(const TLanguage& language) {
    if (&language != &fLangPrevious) fLangPrevious.Assign(language);
}

std::string TMultiLanguage::TranslateByNames(const ILangComponent* p1, const ILangComponent* p2,
                                             const std::string& word,
                                             const std::string& defaultText,
                                             TStatusTranslate& status, const std::string& fromName,
                                             const std::string& toName) {
    return TranslateByNamesDepth(p1, p2, word, defaultText, status, fromName, toName, 0);
}

std::string TMultiLanguage::TranslateByNamesDepth(const ILangComponent* p1,
                                                  const ILangComponent* p2, const std::string& word,
                                                  const std::string& defaultText,
                                                  TStatusTranslate& status,
                                                  const std::string& fromName,
                                                  const std::string& toName, int depth) {
    // stNo is set first, so every early return of defaultText reports that nothing was found.
    status = TStatusTranslate::stNo;
    const TLanguage* from = nullptr;
    const TLanguage* to = nullptr;
    TLangSession& ls = LangSession();
    // The two columns may come from different dictionaries; the scan stops once both are found.
    if (AllFind) {
        for (int i = 0; i < ls.Count() && !(from && to); ++i) {
            TItemSession* s = ls.GetSession(i);
            if (!s) continue;
            if (const TLanguage* f = s->GetLanguages().FindLanguage(fromName)) from = f;
            if (const TLanguage* t = s->GetLanguages().FindLanguage(toName)) to = t;
        }
    } else {
        TItemSession* s = ls.Find(fFileName);
        if (!s) return defaultText;
        from = s->GetLanguages().FindLanguage(fromName);
        to = s->GetLanguages().FindLanguage(toName);
    }
    if (from && to) return TranslateWordDepth(p1, p2, word, defaultText, status, *from, *to, depth);
    return defaultText;
}

std::string TMultiLanguage::TranslateWord(const ILangComponent* p1, const ILangComponent* p2,
                                          const std::string& word, const std::string& defaultText,
                                          TStatusTranslate& status, const TLanguage& fromLng,
                                          const TLanguage& toLng) {
    return TranslateWordDepth(p1, p2, word, defaultText, status, fromLng, toLng, 0);
}

std::string TMultiLanguage::TranslateWordDepth(const ILangComponent* p1, const ILangComponent* p2,
                                               const std::string& wordIn,
                                               const std::string& defaultText,
                                               TStatusTranslate& status, const TLanguage& fromLng,
                                               const TLanguage& toLng, int depth) {
    std::string result = wordIn;
    std::string word = wordIn;
    // The hook may rewrite the word or cancel; on cancel the original word is returned and status
    // keeps the caller's value.
    if (OnWordTranslateBefore) {
        bool canTranslate = true;
        OnWordTranslateBefore(p2, toLng, word, canTranslate);
        if (!canTranslate) return result;
    }
    std::string found = word;
    TLangSession& ls = LangSession();
    if (AllFind) {
        // Sessions with both columns are searched in order, and the first hit reports stOther.
        // With no hit, found and status come from the last session searched.
        for (int i = 0; i < ls.Count(); ++i) {
            TItemSession* s = ls.GetSession(i);
            if (!s) continue;
            const TLanguage* src = s->GetLanguages().FindLanguage(fromLng.Name);
            const TLanguage* dst = s->GetLanguages().FindLanguage(toLng.Name);
            if (!src || !dst) continue;
            found = s->FindWord(p1, p2, word, status, *src, *dst);
            if (status == TStatusTranslate::stOk) {
                status = TStatusTranslate::stOther;
                break;
            }
        }
    } else {
        TItemSession* s = ls.Find(fFileName);
        if (s && !u3::Trim(fFileName).empty()) {
            const TLanguage* src = s->GetLanguages().FindLanguage(fromLng.Name);
            const TLanguage* dst = s->GetLanguages().FindLanguage(toLng.Name);
            if (src && dst) found = s->FindWord(p1, p2, word, status, *src, *dst);
        }
    }
    // The hook may change both the looked-up text and the status.
    if (OnWordTranslateAfter) OnWordTranslateAfter(p2, toLng, word, found, status);
    result = found;
    if (toLng.Name == kUnilang) return result;

    bool fallback = false;
    const bool toUnitext = toLng.Name == kUnitext;
    // Nothing found: the word is retried in "Unitext:" by name. That look-up cannot fall back
    // again, because its target is Unitext.
    if (status == TStatusTranslate::stNo && !toUnitext) {
        fallback = true;
        result = TranslateByNamesDepth(p1, p2, result, defaultText, status, fromLng.Name, kUnitext,
                                       depth);
    }
    // A result wrapped in backslashes, e.g. "\OK\", is a reference and is translated again one
    // level deeper.
    if (result.size() > 1 && result.front() == '\\' && result.back() == '\\' && !toUnitext) {
        if (depth >= kMaxReferenceDepth) {
            // A chain of references that does not end (or leads back to itself) stops here.
            status = TStatusTranslate::stNo;
            return result;
        }
        result = TranslateWordDepth(p1, p2, result, defaultText, status, fromLng, toLng, depth + 1);
    } else if (fallback) {
        status = TStatusTranslate::stNo;
    }
    // Identity is compared, so translating a language object into itself keeps the word instead of
    // defaultText.
    if (!fallback && status == TStatusTranslate::stNo && &fromLng != &toLng) result = defaultText;
    return result;
}

std::string TMultiLanguage::TranslateFromMainByName(
    const ILangComponent* p1, const ILangComponent* p2, const std::string& word,
    const std::string& defaultText, TStatusTranslate& status, const std::string& toName) {
    return TranslateByNames(p1, p2, word, defaultText, status, fLangMain.Name, toName);
}

std::string TMultiLanguage::TranslateFromMain(const ILangComponent* p1, const ILangComponent* p2,
                                              const std::string& word,
                                              const std::string& defaultText,
                                              TStatusTranslate& status, const TLanguage& toLng) {
    return TranslateWord(p1, p2, word, defaultText, status, fLangMain, toLng);
}

std::string TMultiLanguage::TranslatePreviousToCurrent(const ILangComponent* p1,
                                                       const ILangComponent* p2,
                                                       const std::string& word,
                                                       const std::string& defaultText,
                                                       TStatusTranslate& status) {
    // Goes through main: previous to main, then main to current. status comes from the second
    // step, and a failed first step passes defaultText on.
    std::string mid = TranslateWord(p1, p2, word, defaultText, status, fLangPrevious, fLangMain);
    return TranslateFromMain(p1, p2, mid, defaultText, status, fLangCurrent);
}

// ---- diagnostics -----------------------------------------------------------------------------

namespace {

// Column lines, then five "-Name:>value" lines, then an empty separating line; a null p1 prints
// "Unknown", a null p2 "Nil", and line position -1 "Unknown".
std::vector<std::string> DebugBlock(const ILangComponent* p1, const ILangComponent* p2,
                                    const std::vector<std::string>& columnLines,
                                    const std::string& propertyName, int linePosition) {
    std::vector<std::string> lines = columnLines;
    lines.push_back("-ParentObject:>" + (p1 ? p1->ComponentName() : std::string("Unknown")));
    lines.push_back("-ClassObject:>" + (p2 ? p2->ComponentClassName() : std::string("Nil")));
    lines.push_back("-PropertyName:>" + propertyName);
    lines.push_back("-ObjectName:>" + (p2 ? p2->ComponentName() : std::string("Nil")));
    lines.push_back("-Items:>" +
                    (linePosition == -1 ? std::string("Unknown") : std::to_string(linePosition)));
    lines.emplace_back();
    return lines;
}

}  // namespace

TLanguageItem* TMultiLanguage::DebugWord(const ILangComponent* p1, const ILangComponent* p2,
                                         const std::string& word, const std::string& propertyName,
                                         int linePosition, TLanguageItem* row,
                                         const TLanguageList* columns) {
    if (DebugLog && columns) {
        // The key is the main tag plus the word, compared ignoring case; for example, tag "en" and
        // word "Save" give "en>Save".
        const std::string key = fLangMain.Tag + ">" + word;
        if (!word.empty() && !DebugLineLogged(key)) {
            std::vector<std::string> cl;
            for (int c = 0; c < columns->Count(); ++c) {
                std::string w = row ? row->WordAtColumn(c) : std::string();
                // A column with no row position, or no row at all, shows the missing word; with no
                // row, columns en and de give "en>Save" and "de>Save".
                if (!row || row->Positions.size() <= static_cast<std::size_t>(c) ||
                    row->Positions[static_cast<std::size_t>(c)] < 0)
                    w = word;
                cl.push_back((*columns)[c]->Tag + ">" + w);
            }
            WriteDebugBlock(key, DebugBlock(p1, p2, cl, propertyName, linePosition));
        }
    }
    // Offered only with the switch and a non-empty word; columns are prefilled from the row, or
    // with the missing word when there is no row.
    if (!DebugDialog || word.empty()) return nullptr;
    TLanguageWord words;
    int n = columns ? columns->Count() : 0;
    for (int c = 0; c < n; ++c) {
        if (!row)
            words.push_back(word);
        else
            words.push_back(row->WordAtColumn(c));
    }
    return columns ? ShowDebugDialog(p1, p2, words, propertyName, linePosition, columns) : nullptr;
}

TLanguageItem* TMultiLanguage::ShowDebugDialog(const ILangComponent* p1, const ILangComponent* p2,
                                               const TLanguageWord& words,
                                               const std::string& propertyName, int linePosition,
                                               const TLanguageList* columns) {
    if (!columns) return nullptr;
    const std::string caption = "Debug:" + (p2 ? p2->ComponentClassName() : std::string()) + "(" +
                                (p2 ? p2->ComponentName() : std::string()) + ")." + propertyName;
    std::vector<std::string> captions;
    for (int c = 0; c < columns->Count(); ++c) captions.push_back((*columns)[c]->Caption);
    std::vector<std::string> typed(words.begin(), words.end());
    // One word per column: missing words are empty and extra ones are dropped.
    typed.resize(captions.size());
    const TDebugWordResult result = ShowDebugWordDialog(caption, captions, typed);

    int main = -1;
    // Found by language name; -1 when main is not among these columns.
    for (int c = 0; c < columns->Count() && main < 0; ++c)
        if ((*columns)[c]->Name == fLangMain.Name) main = c;
    TLanguageItem* row = nullptr;
    if (result == TDebugWordResult::Ok) {
        // Only OK adds a row, always to this instance's own dictionary, and then finds it again by
        // its main-column word; other answers return nullptr.
        if (TItemSession* session = LangSession().Find(fFileName)) {
            session->AddRow(TLanguageWord(typed.begin(), typed.end()));
            if (main >= 0)
                row = FindItem(p1, p2, fFileName, typed[static_cast<std::size_t>(main)],
                               std::string(), -1);
        }
    }
    // The block is written whatever the answer; its key never matches a logged line (no ">"),
    // so only an empty word is left out.
    const std::string word = main >= 0 && static_cast<std::size_t>(main) < words.size()
                                 ? words[static_cast<std::size_t>(main)]
                                 : std::string();
    // The block is keyed by the word before editing but shows what the translator typed.
    if (!word.empty()) {
        std::vector<std::string> cl;
        for (int c = 0; c < columns->Count(); ++c)
            cl.push_back((*columns)[c]->Tag + ">" + typed[static_cast<std::size_t>(c)]);
        WriteDebugBlock(fLangMain.Tag + word, DebugBlock(p1, p2, cl, propertyName, linePosition));
    }
    // Turns the dialog off here and lower-cases the shared switch text so later constructors miss
    // it; the text changes only when the switch is on the command line.
    if (result == TDebugWordResult::IgnoreAll) {
        DebugDialog = false;
        const std::string switchText = DebugDialogSwitch();
        for (const std::string& p : LangCommandLine())
            if (!switchText.empty() && lang::Upper(p) == switchText) {
                SetDebugDialogSwitch(lang::Lower(switchText));
                break;
            }
    }
    return row;
}

}  // namespace g3
