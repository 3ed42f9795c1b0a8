/*
 * Decides which published properties of which component classes carry translatable text, and moves
 * those properties between languages. A process-wide registry, filled once on first use, maps a
 * component's class chain to its property names. TranslateComponent uses it to translate
 * properties in place through TranslateWord. BindComponent records, for each entry set by
 * SetListComponents, the dictionary rows its current texts match, so that ApplyLanguage can later
 * write another language's words from those rows without searching again.
 */
#include "g3LangComponent.h"

#include <algorithm>
#include <mutex>

#include "g3LangDebug.h"
#include "g3LangEngine.h"
#include "g3LangUtil.h"

namespace g3 {

// Keeps each descendant ahead of its ancestors, so that FindRegistryEntry's first match is the
// most specific class. If the class already has an entry, its property list is replaced and its
// key and place stay. Otherwise the new entry goes just before the entry of the nearest registered
// ancestor in the chain, or at the end when no ancestor is registered. An empty chain registers
// nothing.
void TRegStringList::RegisterClassProperties(const std::vector<std::string>& classChain,
                                             const std::vector<std::string>& names) {
    if (classChain.empty()) return;
    TRegObj entry{classChain.front(), names};
    const std::string upper = lang::Upper(classChain.front());
    for (std::size_t c = 0; c < classChain.size(); ++c) {
        for (std::size_t i = 0; i < fEntries.size(); ++i) {
            if (!u3::SameText(fEntries[i].first, classChain[c])) continue;
            // c == 0 means the class itself is already registered, so only its property list
            // changes.
            if (c == 0)
                fEntries[i].second = std::move(entry);  // the class itself: replaced in place
            else
                fEntries.insert(fEntries.begin() + static_cast<std::ptrdiff_t>(i),
                                {upper, std::move(entry)});
            return;
        }
    }
    fEntries.emplace_back(upper, std::move(entry));
}

// Entries are walked in stored order, and each is tested against the whole chain, so the first
// entry naming the class or any ancestor wins. For example, an unregistered control descended from
// TControl falls through to the TCONTROL entry, which is registered last, and gets Caption and
// Hint.
int TRegStringList::FindRegistryEntry(const std::vector<std::string>& classChain) const {
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        for (const std::string& c : classChain)
            if (u3::SameText(fEntries[i].first, c)) return static_cast<int>(i);
    return -1;
}

void RegisterTranslatableClasses(TRegStringList& r) {
    // This is the shared tail of most chains, and chain() appends it. TMenuItem and the dialogs
    // descend from TComponent without TControl, so their chains are written out in full.
    const std::vector<std::string> ctl = {"TControl", "TComponent", "TPersistent", "TObject"};
    auto chain = [&ctl](std::initializer_list<const char*> own) {
        std::vector<std::string> v(own.begin(), own.end());
        v.insert(v.end(), ctl.begin(), ctl.end());
        return v;
    };
    r.RegisterClassProperties(
        chain({"TForm", "TCustomForm", "TScrollingWinControl", "TWinControl"}),
        {"Caption", "Hint"});
    r.RegisterClassProperties({"TMenuItem", "TComponent", "TPersistent", "TObject"},
                              {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TLabel", "TCustomLabel", "TGraphicControl"}),
                              {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TMemo", "TCustomMemo", "TCustomEdit", "TWinControl"}),
                              {"Hint", "Lines"});
    r.RegisterClassProperties(chain({"TButton", "TButtonControl", "TWinControl"}),
                              {"Caption", "Hint"});
    r.RegisterClassProperties(
        chain({"TCheckBox", "TCustomCheckBox", "TButtonControl", "TWinControl"}),
        {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TRadioButton", "TButtonControl", "TWinControl"}),
                              {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TListBox", "TCustomListBox", "TWinControl"}),
                              {"Items", "Hint"});
    r.RegisterClassProperties(
        chain({"TComboBox", "TCustomComboBox", "TCustomCombo", "TWinControl"}),
        {"Caption", "Hint", "Items"});
    r.RegisterClassProperties(
        chain({"TGroupBox", "TCustomGroupBox", "TCustomControl", "TWinControl"}),
        {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TRadioGroup", "TCustomRadioGroup", "TCustomGroupBox",
                                     "TCustomControl", "TWinControl"}),
                              {"Caption", "Hint", "Items"});
    r.RegisterClassProperties(chain({"TPanel", "TCustomPanel", "TCustomControl", "TWinControl"}),
                              {"Caption", "Hint"});
    // TButton is already registered, so TBITBTN is inserted just before TBUTTON, and a TBitBtn
    // finds its own entry first.
    r.RegisterClassProperties(chain({"TBitBtn", "TButton", "TButtonControl", "TWinControl"}),
                              {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TSpeedButton", "TGraphicControl"}), {"Caption", "Hint"});
    // Neither grid has a registered ancestor yet, so both are appended in call order, which puts
    // TStringGrid ahead of its ancestor TDrawGrid.
    r.RegisterClassProperties(chain({"TStringGrid", "TDrawGrid", "TCustomDrawGrid", "TCustomGrid",
                                     "TCustomControl", "TWinControl"}),
                              {"Hint"});
    r.RegisterClassProperties(
        chain({"TDrawGrid", "TCustomDrawGrid", "TCustomGrid", "TCustomControl", "TWinControl"}),
        {"Hint"});
    r.RegisterClassProperties(chain({"TImage", "TGraphicControl"}), {"Hint"});
    r.RegisterClassProperties(chain({"TScrollBox", "TScrollingWinControl", "TWinControl"}),
                              {"Hint"});
    r.RegisterClassProperties(
        {"TSaveDialog", "TOpenDialog", "TCommonDialog", "TComponent", "TPersistent", "TObject"},
        {"Hint", "Title", "Filter"});
    r.RegisterClassProperties(
        {"TOpenDialog", "TCommonDialog", "TComponent", "TPersistent", "TObject"},
        {"Hint", "Title", "Filter"});
    // With no registered ancestor, this entry is appended last, so it only catches controls that
    // no earlier entry names.
    r.RegisterClassProperties(ctl, {"Caption", "Hint"});
}

// call_once fills the registry exactly once, even when several threads ask at the same time. After
// Clear() the registry stays empty, because the flag is never reset.
TRegStringList& ComponentRegistry() {
    static TRegStringList r;
    static std::once_flag filled;
    std::call_once(filled, [] { RegisterTranslatableClasses(r); });
    return r;
}

// ---- translation of a component's properties --------------------------------------------------

void TMultiLanguage::TranslateString(const ILangComponent* p1, const ILangComponent* p2,
                                     std::string& text, const std::string& defaultText,
                                     const TLanguage& fromLng, const TLanguage& toLng) {
    TStatusTranslate status = TStatusTranslate::stNo;
    text = TranslateWord(p1, p2, text, defaultText, status, fromLng, toLng);
}

// Translates in place each property that the registry lists for the class and that is readable and
// writable; a class with no entry is left untouched. A text property gets the owner and the
// component as context and the property name as default. Each line of a string list gets the
// component as both contexts and no default.
void TMultiLanguage::TranslateComponent(ITranslatableComponent& component, const TLanguage& fromLng,
                                        const TLanguage& toLng) {
    const TRegStringList& reg = ComponentRegistry();
    int entry = reg.FindRegistryEntry(component.ClassChain());
    if (entry < 0) return;
    const TRegObj& obj = reg.Entry(entry);
    for (const ITranslatableComponent::TPropertyInfo& p : component.PublishedProperties()) {
        bool listed = std::any_of(obj.Properties.begin(), obj.Properties.end(),
                                  [&p](const std::string& n) { return u3::SameText(n, p.Name); });
        if (!listed || !p.Readable || !p.Writable) continue;
        // The property name is published to the debug state during lookup. It is cleared on every
        // exit, including the rethrow, so a failure leaves no stale name.
        SetPropertyBeingTranslated(p.Name);
        try {
            if (p.Kind == ITranslatableComponent::TPropertyKind::Text) {
                std::string value = component.GetText(p.Name);
                TranslateString(component.Owner(), &component, value, p.Name, fromLng, toLng);
                component.SetText(p.Name, value);
            } else if (p.Kind == ITranslatableComponent::TPropertyKind::Strings) {
                std::vector<std::string> lines = component.GetStrings(p.Name);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    std::string line = lines[i];
                    TranslateString(&component, &component, line, std::string(), fromLng, toLng);
                    try {
                        component.SetStringAt(p.Name, static_cast<int>(i), line);
                    } catch (...) {
                        break;  // a list that refuses a line ends its translation
                    }
                }
            } else {
                throw ELangException(LangMessage("Property is not TStrings: %s.", p.Name));
            }
        } catch (...) {
            SetPropertyBeingTranslated(std::string());
            throw;
        }
        SetPropertyBeingTranslated(std::string());
    }
}

// Returns quietly when the dictionary fFileName is not open, but raises when either language name
// is not registered in it.
void TMultiLanguage::TranslateComponentByNames(ITranslatableComponent& component,
                                               const std::string& fromName,
                                               const std::string& toName) {
    TItemSession* s = LangSession().Find(fFileName);
    if (!s) return;
    const TLanguage* from = s->GetLanguages().FindLanguage(fromName);
    if (!from) throw ELangException(LangMessage("Language \"%s\" is not registered.", fromName));
    const TLanguage* to = s->GetLanguages().FindLanguage(toName);
    if (!to) throw ELangException(LangMessage("Language \"%s\" is not registered.", toName));
    bool canChange = true;
    TLanguage target;
    target.Assign(*to);
    TLanguage* newLng = &target;
    // The handler receives a pointer to a copy of the target language. It can veto the change by
    // clearing canChange or by nulling the pointer; the translation itself still uses the
    // dictionary's own languages.
    if (OnLangChangeBefore) {
        OnLangChangeBefore(&component, fLangPrevious, newLng, canChange);
        if (!canChange || !newLng) return;
    }
    // TranslateForm governs only the component itself; every non-null owned component is
    // translated regardless.
    if (TranslateForm) TranslateComponent(component, *from, *to);
    for (ITranslatableComponent* owned : component.OwnedComponents())
        if (owned) TranslateComponent(*owned, *from, *to);
    if (DesignerML) DesignerML->LanguageChanged(to->Index);
    if (OnLangChangeAfter) OnLangChangeAfter(&component, fLangPrevious, target);
}

// ---- binding of components to dictionary rows ------------------------------------------------

namespace {

bool IsListed(const TRegObj& obj, const std::string& property) {
    return std::any_of(obj.Properties.begin(), obj.Properties.end(),
                       [&property](const std::string& n) { return u3::SameText(n, property); });
}

// Whether `session` is still an open dictionary and `row` one of its rows.
bool RowAlive(const TBoundRow& bound) {
    if (!bound.Row || !bound.Session) return false;
    // The session pointer is only compared with the open sessions and is not dereferenced until it
    // is found among them. A row bound to a dictionary that has since closed is therefore rejected
    // instead of read.
    const TLangSession& ls = LangSession();
    for (int i = 0; i < ls.Count(); ++i)
        if (ls.GetSession(i) == bound.Session) return bound.Session->IndexOfRow(bound.Row) >= 0;
    return false;
}

}  // namespace

std::vector<std::string> TMultiLanguage::ListComponents() const {
    std::vector<std::string> names;
    for (const TListComponent& e : fListComponents) names.push_back(e.Name);
    return names;
}

// Every entry starts unbound, so any earlier bindings are dropped.
void TMultiLanguage::SetListComponents(const std::vector<std::string>& names) {
    fListComponents.clear();
    for (const std::string& n : names) fListComponents.push_back(TListComponent{n, nullptr});
}

// Removes entries with an empty name and entries that name neither the root nor any component it
// owns. Nothing is removed while the root itself has no name.
void TMultiLanguage::CleanListComponents(const ITranslatableComponent& root) {
    if (fListComponents.empty() || root.ComponentName().empty()) return;
    const std::vector<ITranslatableComponent*> owned = root.OwnedComponents();
    auto stale = [&](const TListComponent& e) {
        if (e.Name.empty()) return true;
        if (u3::SameText(e.Name, root.ComponentName())) return false;
        return std::none_of(owned.begin(), owned.end(), [&e](const ITranslatableComponent* c) {
            return c && u3::SameText(c->ComponentName(), e.Name);
        });
    };
    fListComponents.erase(std::remove_if(fListComponents.begin(), fListComponents.end(), stale),
                          fListComponents.end());
}

// An out-of-range index or an unregistered class leaves the entry as it was. The binding is built
// completely before it replaces the old one, so an exception from BindProperties keeps the
// previous binding.
void TMultiLanguage::BindComponent(ITranslatableComponent* owner, ITranslatableComponent& component,
                                   int index) {
    if (index < 0 || index >= static_cast<int>(fListComponents.size())) return;
    if (ComponentRegistry().FindRegistryEntry(component.ClassChain()) < 0) return;
    auto binding = std::make_unique<std::vector<TBoundProperty>>();
    BindProperties(owner, component, *binding);
    fListComponents[static_cast<std::size_t>(index)].Binding = std::move(binding);
}

// Requires a registered class, because with no entry Entry(-1) raises from at().
void TMultiLanguage::BindProperties(ITranslatableComponent* owner,
                                    ITranslatableComponent& component,
                                    std::vector<TBoundProperty>& binding) {
    const TRegStringList& reg = ComponentRegistry();
    const TRegObj& obj = reg.Entry(reg.FindRegistryEntry(component.ClassChain()));
    for (const ITranslatableComponent::TPropertyInfo& p : component.PublishedProperties()) {
        if (!IsListed(obj, p.Name) || !p.Readable || !p.Writable) continue;
        TBoundProperty bound{p.Name, {}};
        if (p.Kind == ITranslatableComponent::TPropertyKind::Text) {
            bound.Rows.push_back(
                FindBoundRow(owner, &component, fFileName, component.GetText(p.Name), p.Name, -1));
        } else if (p.Kind == ITranslatableComponent::TPropertyKind::Strings) {
            const std::vector<std::string> lines = component.GetStrings(p.Name);
            // A row is stored for every line, even when no row was found, so that row n stays
            // aligned with line n for GetBoundWord.
            for (std::size_t i = 0; i < lines.size(); ++i)
                bound.Rows.push_back(FindBoundRow(owner, &component, fFileName, lines[i], p.Name,
                                                  static_cast<int>(i)));
        } else {
            throw ELangException(LangMessage("Property is not TStrings: %s.", p.Name));
        }
        binding.push_back(std::move(bound));
    }
}

TLanguageItem* TMultiLanguage::FindItem(const ILangComponent* p1, const ILangComponent* p2,
                                        const std::string& fileName, const std::string& word,
                                        const std::string& propertyName, int linePosition) {
    return FindBoundRow(p1, p2, fileName, word, propertyName, linePosition).Row;
}

// Searches the dictionary fileName first; with AllFind, it then searches every open dictionary in
// turn until one matches. Only dictionaries that have the main language as a column are searched,
// and the word is looked up in that column. An empty word finds nothing.
TBoundRow TMultiLanguage::FindBoundRow(const ILangComponent* p1, const ILangComponent* p2,
                                       const std::string& fileName, const std::string& word,
                                       const std::string& propertyName, int linePosition) {
    TBoundRow found;
    if (word.empty()) return found;
    const TLangSession& ls = LangSession();
    TItemSession* searched = nullptr;
    auto search = [&](TItemSession* s) {
        if (!s) return;
        // searched ends as the last dictionary examined, and its columns are what DebugWord
        // receives.
        searched = s;
        if (s->GetLanguages().Contains(fLangMain.Name)) {
            found.Row = s->FindRow(word, fLangMain);
            if (found.Row) found.Session = s;
        }
    };
    search(ls.Find(fileName));
    if (AllFind)
        for (int i = 0; i < ls.Count() && !found.Row; ++i) search(ls.GetSession(i));
    if (!DebugLog && !DebugDialog) return found;
    const TLanguageList* columns = searched ? &searched->GetLanguages() : nullptr;
    if (!found.Row) {
        TLanguageItem* typed =
            DebugWord(p1, p2, word, propertyName, linePosition, nullptr, columns);
        // A row that DebugWord supplies for an unknown word is bound to this component's own
        // dictionary, fFileName, not to the one that was searched.
        return typed ? TBoundRow{LangSession().Find(fFileName), typed} : TBoundRow{};
    }
    // DebugWord runs at most once, for the first non-STATISTICS column in which the found row has
    // no word. A row filled in every column comes back unchanged.
    for (int c = 0; c < found.Session->ColumnCount(); ++c) {
        const TLanguage& column = *found.Session->GetLanguages()[c];
        if (found.Row->PositionAt(c) >= 0 || u3::SameText(column.Name, "STATISTICS")) continue;
        if (TLanguageItem* typed =
                DebugWord(p1, p2, word, propertyName, linePosition, found.Row, columns))
            found = TBoundRow{LangSession().Find(fFileName), typed};
        break;
    }
    return found;
}

// An index out of range, a row whose dictionary closed or dropped it, a language the dictionary
// lacks, or an empty column each give an empty string with stNo.
std::string TMultiLanguage::GetBoundWord(const std::vector<TBoundRow>& rows, int position,
                                         const TLanguage& lng, TStatusTranslate& status) {
    status = TStatusTranslate::stNo;
    if (position < 0 || position >= static_cast<int>(rows.size())) return {};
    const TBoundRow& bound = rows[static_cast<std::size_t>(position)];
    if (!RowAlive(bound)) return {};
    const int c = bound.Session->GetLanguages().IndexOf(lng.Name);
    if (c < 0 || bound.Row->PositionAt(c) < 0) return {};
    status = TStatusTranslate::stOk;
    return bound.Row->WordAtColumn(c);
}

// Entries are matched to fOwner's components by name, without regard to case. Entries with no such
// component, no binding, or a class no longer registered are skipped.
void TMultiLanguage::ApplyLanguage(const TLanguage& lng) {
    if (!fOwner) return;
    const std::vector<ITranslatableComponent*> owned = fOwner->OwnedComponents();
    for (const TListComponent& entry : fListComponents) {
        auto it = std::find_if(owned.begin(), owned.end(), [&entry](ITranslatableComponent* c) {
            return c && u3::SameText(c->ComponentName(), entry.Name);
        });
        if (it == owned.end() || !entry.Binding) continue;
        if (ComponentRegistry().FindRegistryEntry((*it)->ClassChain()) < 0) continue;
        ApplyComponent(**it, *entry.Binding, lng);
    }
}

// Only readable, writable properties with a bound entry of the same name are touched. A text
// property keeps its text when no bound word exists.
void TMultiLanguage::ApplyComponent(ITranslatableComponent& component,
                                    const std::vector<TBoundProperty>& binding,
                                    const TLanguage& lng) {
    for (const ITranslatableComponent::TPropertyInfo& p : component.PublishedProperties()) {
        if (!p.Readable || !p.Writable) continue;
        auto bound = std::find_if(binding.begin(), binding.end(), [&p](const TBoundProperty& b) {
            return u3::SameText(b.Name, p.Name);
        });
        if (bound == binding.end()) continue;
        TStatusTranslate status = TStatusTranslate::stNo;
        if (p.Kind == ITranslatableComponent::TPropertyKind::Text) {
            std::string text = GetBoundWord(bound->Rows, 0, lng, status);
            if (status == TStatusTranslate::stOk || status == TStatusTranslate::stOther)
                component.SetText(p.Name, text);
        } else if (p.Kind == ITranslatableComponent::TPropertyKind::Strings) {
            const int lines = static_cast<int>(component.GetStrings(p.Name).size());
            const int n = std::min(lines, static_cast<int>(bound->Rows.size()));
            for (int i = 0; i < n; ++i) {
                std::string text = GetBoundWord(bound->Rows, i, lng, status);
                if (status != TStatusTranslate::stOk) continue;
                try {
                    component.SetStringAt(p.Name, i, text);
                } catch (...) {
                    break;  // a list that refuses a line ends its update
                }
            }
        } else {
            throw ELangException(LangMessage("Property is not TStrings: %s.", p.Name));
        }
    }
}

}  // namespace g3
