// The translation component and the process-wide list of open dictionaries.
//
// A dictionary file is opened into a TItemSession and registered in TLangSession under its file
// name; TMultiLanguage keeps a main, a current and a previous language and translates a word
// from one column to another, searching one dictionary or all open dictionaries in turn.
// Neither locks: callers serialise translation (see g3LangFront.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g3LangItemSession.h"

namespace g3 {

class TCustomDesignerML;
class ITranslatableComponent;

// The open dictionaries, in registration order; names compare without regard to case.
class TLangSession {
public:
    // -1 when registered already; else the new entry's position (with a new, empty session).
    int OpenDictionary(const std::string& fileName);
    void CloseDictionary(const std::string& fileName);
    int IndexOf(const std::string& fileName) const;
    int Count() const { return static_cast<int>(fEntries.size()); }
    const std::string& Name(int position) const {
        return fEntries.at(static_cast<std::size_t>(position)).Name;
    }
    TItemSession* GetSession(int position) const {
        return fEntries.at(static_cast<std::size_t>(position)).Session.get();
    }
    // The session registered under the name, or nullptr.
    TItemSession* Find(const std::string& fileName) const;
    // Registers a name without a session.
    void Add(const std::string& fileName);
    int FirstColumnCount() const;
    void Clear();

private:
    struct Entry {
        std::string Name;
        std::unique_ptr<TItemSession> Session;
    };
    std::vector<Entry> fEntries;
};

// The process-wide list of open dictionaries.
TLangSession& LangSession();

using TLangEventBefore =
    std::function<void(void* sender, TLanguage& lng, TLanguage*& newLng, bool& canChange)>;
using TLangEventAfter = std::function<void(void* sender, TLanguage& lng, TLanguage& newLng)>;
using TWordEventBefore = std::function<void(const ILangComponent* sender, const TLanguage& lng,
                                            std::string& word, bool& canTranslate)>;
using TWordEventAfter =
    std::function<void(const ILangComponent* sender, const TLanguage& lng, std::string& word,
                       std::string& wordTranslated, TStatusTranslate& status)>;

// A designer component told of language changes.
class TCustomDesignerML {
public:
    virtual ~TCustomDesignerML() = default;
    virtual void LanguageChanged(int index) = 0;
};

// The dictionary rows bound to one property of a component: one for a text property, one per
// line for a list property (none where nothing was found). Each row is kept with the dictionary
// it belongs to, so a row of a dictionary closed since is never used.
struct TBoundRow {
    TItemSession* Session = nullptr;
    TLanguageItem* Row = nullptr;
};
struct TBoundProperty {
    std::string Name;
    std::vector<TBoundRow> Rows;
};
// An entry of ListComponents: a component name and, once bound, its properties' rows.
struct TListComponent {
    std::string Name;
    std::unique_ptr<std::vector<TBoundProperty>> Binding;
};

class TMultiLanguage {
public:
    // `owner` is the component whose owned components are translated and bound on a language
    // switch; the program's own translation component has none.
    explicit TMultiLanguage(ITranslatableComponent* owner = nullptr);
    virtual ~TMultiLanguage();
    TMultiLanguage(const TMultiLanguage&) = delete;
    TMultiLanguage& operator=(const TMultiLanguage&) = delete;

    bool DebugLog = false;
    bool DebugDialog = false;
    bool TranslateForm = true;
    bool AllFind = false;
    bool BindPending = true;
    TCustomDesignerML* DesignerML = nullptr;
    TLangEventAfter OnLangChangeAfter;
    TLangEventBefore OnLangChangeBefore;
    TWordEventAfter OnWordTranslateAfter;
    TWordEventBefore OnWordTranslateBefore;

    const std::string& FileName() const { return fFileName; }
    // A name without a folder is taken beside the executable; a new name opens the dictionary.
    void SetFileName(const std::string& value);
    const std::string& LangMainName() const { return fLangMainName; }
    void SetLangMainName(const std::string& value);
    int LangMainNumber() const { return fLangMainNumber; }
    void SetLangMainNumber(int value);
    void SetAllFind(bool value) { AllFind = value; }

    const TLanguage& LangMain() const { return fLangMain; }
    const TLanguage& LangCurrent() const { return fLangCurrent; }
    const TLanguage& LangPrevious() const { return fLangPrevious; }
    void SetLangMain(const TLanguage& language);
    void SetLangPrevious(const TLanguage& language);

    // Registers `fileName` and loads only the named columns (when not registered yet).
    void OpenLanguages(const std::string& fileName, const std::vector<std::string>& columns);
    void CloseDictionary(const std::string& fileName);

    void SetLanguageByName(const std::string& name);
    void SetLanguageByNumber(int number);
    void SetLanguage(const TLanguage& language);

    std::string TranslateByNames(const ILangComponent* p1, const ILangComponent* p2,
                                 const std::string& word, const std::string& defaultText,
                                 TStatusTranslate& status, const std::string& fromName,
                                 const std::string& toName);
    std::string TranslateWord(const ILangComponent* p1, const ILangComponent* p2,
                              const std::string& word, const std::string& defaultText,
                              TStatusTranslate& status, const TLanguage& fromLng,
                              const TLanguage& toLng);
    std::string TranslateFromMainByName(const ILangComponent* p1, const ILangComponent* p2,
                                        const std::string& word, const std::string& defaultText,
                                        TStatusTranslate& status, const std::string& toName);
    std::string TranslateFromMain(const ILangComponent* p1, const ILangComponent* p2,
                                  const std::string& word, const std::string& defaultText,
                                  TStatusTranslate& status, const TLanguage& toLng);
    std::string TranslatePreviousToCurrent(const ILangComponent* p1, const ILangComponent* p2,
                                           const std::string& word, const std::string& defaultText,
                                           TStatusTranslate& status);

    // Diagnostics of words missing from the dictionaries (component binding): logged with
    // "-MLDEBUG"; with the debug-dialog switch the translator types the words in the debug word
    // dialog (g3LangDialogs.h) and the result is the new row.
    TLanguageItem* DebugWord(const ILangComponent* p1, const ILangComponent* p2,
                             const std::string& word, const std::string& propertyName,
                             int linePosition, TLanguageItem* row, const TLanguageList* columns);
    TLanguageItem* ShowDebugDialog(const ILangComponent* p1, const ILangComponent* p2,
                                   const TLanguageWord& words, const std::string& propertyName,
                                   int linePosition, const TLanguageList* columns);

    ITranslatableComponent* Owner() const { return fOwner; }

    // ---- binding of the owner's components to dictionary rows ----
    // The names of the components to bind (with their bindings once made).
    std::vector<std::string> ListComponents() const;
    const std::vector<TListComponent>& ListComponentEntries() const { return fListComponents; }
    // Replaces the list; bindings made so far are dropped.
    void SetListComponents(const std::vector<std::string>& names);
    // Removes empty names and names of no component owned by `root` (its own name stays).
    void CleanListComponents(const ITranslatableComponent& root);
    // Binds the registered properties of `component` (entry `index` of ListComponents).
    void BindComponent(ITranslatableComponent* owner, ITranslatableComponent& component, int index);
    // The row whose main-column word is `word` (debug diagnostics as set), or none.
    TLanguageItem* FindItem(const ILangComponent* p1, const ILangComponent* p2,
                            const std::string& fileName, const std::string& word,
                            const std::string& propertyName, int linePosition);
    // Sets every bound property of the listed components from its rows in `lng`.
    void ApplyLanguage(const TLanguage& lng);
    // The word of row `position` in `lng`; `status` stNo when there is none.
    static std::string GetBoundWord(const std::vector<TBoundRow>& rows, int position,
                                    const TLanguage& lng, TStatusTranslate& status);

    // Component translation (the component's own registered properties, then those of every
    // component it owns). Raises 'Language "%s" is not registered.' for a name the dictionary
    // lacks.
    void TranslateComponentByNames(ITranslatableComponent& component, const std::string& fromName,
                                   const std::string& toName);
    void TranslateComponent(ITranslatableComponent& component, const TLanguage& fromLng,
                            const TLanguage& toLng);
    void TranslateString(const ILangComponent* p1, const ILangComponent* p2, std::string& text,
                         const std::string& defaultText, const TLanguage& fromLng,
                         const TLanguage& toLng);

    // How deep "\KEY\" references are followed before the look-up gives up.
    static constexpr int kMaxReferenceDepth = 8;

private:
    void OpenDictionaryFile();
    void ChooseMain(TItemSession* session);
    std::string TranslateWordDepth(const ILangComponent* p1, const ILangComponent* p2,
                                   const std::string& word, const std::string& defaultText,
                                   TStatusTranslate& status, const TLanguage& fromLng,
                                   const TLanguage& toLng, int depth);
    std::string TranslateByNamesDepth(const ILangComponent* p1, const ILangComponent* p2,
                                      const std::string& word, const std::string& defaultText,
                                      TStatusTranslate& status, const std::string& fromName,
                                      const std::string& toName, int depth);

    void BindProperties(ITranslatableComponent* owner, ITranslatableComponent& component,
                        std::vector<TBoundProperty>& binding);
    void ApplyComponent(ITranslatableComponent& component,
                        const std::vector<TBoundProperty>& binding, const TLanguage& lng);
    TBoundRow FindBoundRow(const ILangComponent* p1, const ILangComponent* p2,
                           const std::string& fileName, const std::string& word,
                           const std::string& propertyName, int linePosition);

    ITranslatableComponent* fOwner = nullptr;
    std::vector<TListComponent> fListComponents;
    std::string fFileName;
    std::string fLangMainName;
    int fLangMainNumber = -1;
    TLanguage fLangMain;
    TLanguage fLangCurrent;
    TLanguage fLangPrevious;
};

}  // namespace g3
