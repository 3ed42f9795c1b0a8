#include "g3LangComponent.h"

#include <algorithm>
#include <mutex>

#include "g3LangDebug.h"
#include "g3LangEngine.h"
#include "g3LangUtil.h"

namespace g3 {

void TRegStringList::RegisterClassProperties(const std::vector<std::string>& classChain,
                                             const std::vector<std::string>& names) {
    if (classChain.empty()) return;
    TRegObj entry{classChain.front(), names};
    const std::string upper = lang::Upper(classChain.front());
    for (std::size_t c = 0; c < classChain.size(); ++c) {
        for (std::size_t i = 0; i < fEntries.size(); ++i) {
            if (!lang::SameText(fEntries[i].first, classChain[c])) continue;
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

int TRegStringList::FindRegistryEntry(const std::vector<std::string>& classChain) const {
    for (std::size_t i = 0; i < fEntries.size(); ++i)
        for (const std::string& c : classChain)
            if (lang::SameText(fEntries[i].first, c)) return static_cast<int>(i);
    return -1;
}

void RegisterTranslatableClasses(TRegStringList& r) {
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
    r.RegisterClassProperties(chain({"TBitBtn", "TButton", "TButtonControl", "TWinControl"}),
                              {"Caption", "Hint"});
    r.RegisterClassProperties(chain({"TSpeedButton", "TGraphicControl"}), {"Caption", "Hint"});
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
    r.RegisterClassProperties(ctl, {"Caption", "Hint"});
}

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

void TMultiLanguage::TranslateComponent(ITranslatableComponent& component, const TLanguage& fromLng,
                                        const TLanguage& toLng) {
    const TRegStringList& reg = ComponentRegistry();
    int entry = reg.FindRegistryEntry(component.ClassChain());
    if (entry < 0) return;
    const TRegObj& obj = reg.Entry(entry);
    for (const ITranslatableComponent::TPropertyInfo& p : component.PublishedProperties()) {
        bool listed = std::any_of(obj.Properties.begin(), obj.Properties.end(),
                                  [&p](const std::string& n) { return lang::SameText(n, p.Name); });
        if (!listed || !p.Readable || !p.Writable) continue;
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
    if (OnLangChangeBefore) {
        OnLangChangeBefore(&component, fLangPrevious, newLng, canChange);
        if (!canChange || !newLng) return;
    }
    if (TranslateForm) TranslateComponent(component, *from, *to);
    for (ITranslatableComponent* owned : component.OwnedComponents())
        if (owned) TranslateComponent(*owned, *from, *to);
    if (DesignerML) DesignerML->LanguageChanged(to->Index);
    if (OnLangChangeAfter) OnLangChangeAfter(&component, fLangPrevious, target);
}

}  // namespace g3
