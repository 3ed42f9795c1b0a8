// Handlers of the designated-states page.
#include "FrmLiveUpdate.h"

#include "d3Catalogue.h"
#include "d3Database.h"
#include "g3Paths.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

// A mutex created on first use and shared by every session, so two saves cannot interleave their
// rewrites of [Countries].
std::mutex& CountryListLock() {
    static std::mutex lock;
    return lock;
}

TFormLiveUpdate::TFormLiveUpdate(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FormLiveUpdate_Init", &TFormLiveUpdate::Init, this);
    RegisterEvent("FormLiveUpdate_csbStates_OnClickCheck", &TFormLiveUpdate::ClickCheck, this);
    RegisterEvent("FormLiveUpdate_SaveCountryList", &TFormLiveUpdate::SaveCountryList, this);
    RegisterEvent("FormLiveUpdate_ResetCountryList", &TFormLiveUpdate::ResetCountryList, this);
}

// Creates the session's state on first use, so every handler works even if Init has not run.
TLUStates& TFormLiveUpdate::States(TExchangeSession& x) {
    if (!x.LUStates) x.LUStates = std::make_unique<TLUStates>();
    return *x.LUStates;
}

void TFormLiveUpdate::LoadStates(TExchangeSession& x) {
    if (!x.LUStates) x.LUStates = std::make_unique<TLUStates>();
    TLUStates& st = *x.LUStates;
    // Without a database or without the KYVDesStates table nothing is added; rows are appended to
    // whatever the list already holds.
    if (x.Db) {
        d3::TFQDataBase catalogue(x.Db, d3::TFQDataBase::Today());
        if (d3::TFQTable* table = catalogue.TableByName("KYVDesStates")) {
            table->Open();
            d3::TFullQuery* q = table->DataSet();
            // Each item is "code name" with the name translated; the code before the first blank
            // is what the [Countries] keys are matched against.
            for (q->First(); !q->Eof(); q->Next())
                st.States.Add(q->FieldByName("code").AsString() + " " +
                              x.Session.TranslateWord(q->FieldByName("name").AsString()));
        }
    }
    std::string items;
    for (int i = 0; i < st.States.Count(); ++i) items += (i > 0 ? "\r\n" : "") + st.States[i];
    x.Session.SetOutput("csbStates.ItemsString", items);
}

void TFormLiveUpdate::Init(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    LoadStates(x);
    // Marks are set after the list is sent, so they line up with its items.
    ResetCountryList(s);
}

void TFormLiveUpdate::ClickCheck(g3::TServerUser& s) {
    // The client's marks are kept in the session until SaveCountryList writes them.
    States(ExchangeOf(FOf, s)).CheckedText = s.GetInputString("csbStates.CheckedItems");
}

void TFormLiveUpdate::ResetCountryList(g3::TServerUser& s) {
    TLUStates& st = States(ExchangeOf(FOf, s));
    u3::TStringList keys;
    u3::TIniFile(g3::GetFMConfigFile()).ReadSection("Countries", keys);
    std::string marks;
    // One mark per state, in list order: with states "BR ..." and "AR ..." and only BR in the
    // file, the marks are "1\r\n0".
    for (int i = 0; i < st.States.Count(); ++i) {
        const std::string code = u3::GetField(st.States[i], 0, " ");
        if (i > 0) marks += "\r\n";
        marks += keys.IndexOf(code) >= 0 ? "1" : "0";
    }
    s.SetOutput("csbStates.CheckedItems", marks);
    // Keeping the marks lets a save without any click write back the file's own set.
    st.CheckedText = marks;
}

void TFormLiveUpdate::SaveCountryList(g3::TServerUser& s) {
    TLUStates& st = States(ExchangeOf(FOf, s));
    // The text is split before the lock is taken, so only file work happens under it.
    const std::vector<std::string> lines = u3::SplitLines(st.CheckedText);
    std::lock_guard<std::mutex> g(CountryListLock());
    u3::TIniFile ini(g3::GetFMConfigFile());
    ini.EraseSection("Countries");
    // BR is written on every save, whatever its mark.
    ini.WriteString("Countries", "BR", " ");
    // Marks beyond the list of states are ignored.
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < st.States.Count(); ++i) {
        // Any mark other than "0" counts as checked; states without a mark line are left out.
        if (lines[i] == "0") continue;
        const std::string code = u3::GetField(st.States[static_cast<int>(i)], 0, " ");
        if (!code.empty()) ini.WriteString("Countries", code, " ");
    }
    ini.UpdateFile();
}

}  // namespace tool
