// The login window's logic.
#include "FM3Access_p.h"

#include <optional>

#include "GUIUser.h"
#include "u3Text.h"

namespace tool {

namespace {

// While a handler of the login window runs, the connection opened early is the session's (given
// up meanwhile, it opens again); when the handler leaves the user at the window, it is watched
// again.
struct TLoginWindowHandler {
    explicit TLoginWindowHandler(TUser& session) : Session(session) {
        Session.ResumeEarlyConnection();
    }
    ~TLoginWindowHandler() { Session.WatchEarlyConnection(); }
    TUser& Session;
};

}  // namespace

TFormAccess::TFormAccess() {
    RegisterEvent("FMFrmAccess_OnShow", &TFormAccess::FMFrmAccess_OnShow, this);
    RegisterEvent("FMFrmAccess_OnKeyDown", &TFormAccess::FMFrmAccess_OnKeyDown, this);
    RegisterEvent("FMFrmAccess_btnOK_OnClick", &TFormAccess::FMFrmAccess_btnOK_OnClick, this);
    RegisterEvent("FMFrmAccess_rbnDemo_OnChange", &TFormAccess::FMFrmAccess_rbnDemo_OnChange, this);
}

void TFormAccess::Switch(TUser& session, bool demo) {
    // While the session still connects, the choice waits for the connection.
    if (session.Connecting()) {
        session.ChooseDatabase(demo);
        return;
    }
    session.TakeChosenDatabase();  // this choice replaces one made while connecting
    try {
        SwitchDatabase(session.Connection(), demo, session.Options());
    } catch (...) {
        const bool onDemo =
            session.Connection().DatabaseName == d3::DatabaseSettings::Get().DemoDatabaseName;
        session.SetOutput("rbnProduction.Checked", !onDemo);
        session.SetOutput("rbnDemo.Checked", onDemo);
        UpdateLoginFields(session);
        throw;
    }
}

void TFormAccess::FMFrmAccess_OnShow(TUser& session) {
    const TLoginWindowHandler handler(session);
    const bool demo = session.Options().StartupMode == 1;
    session.SetOutput("rbnProduction.Checked", !demo);
    session.SetOutput("rbnDemo.Checked", demo);
    // The database opens while the window waits for the user; the start-up mode's database is
    // chosen for when it is open.
    session.BeginConnect();
    Switch(session, demo);
    UpdateLoginFields(session);
    session.SetOutput("FMFrmAccess._KeyFilter", std::string("Enter\r\nEscape"));
    session.SetOutput("FormSplash.Visible", false);
}

bool TFormAccess::TakeConnection(TUser& session) {
    const bool waited = session.Connecting();
    // A connection held up by a process that does not answer: the window says whom it waits
    // for and stays; its next OK waits on, its Cancel leaves.
    if (const std::string holders = session.WaitForConnection(); !holders.empty()) {
        session.ShowConnectionWait(holders);
        return false;
    }
    if (!session.FinishConnect()) {
        // No login without a database: the window says why and stays, and its next OK tries
        // again (the user may also switch the database or cancel).
        session.ShowConnectionError();
        UpdateLoginFields(session);
        return false;
    }
    if (std::optional<bool> demo = session.TakeChosenDatabase()) Switch(session, *demo);
    if (waited) UpdateLoginFields(session);
    return true;
}

void TFormAccess::UpdateLoginFields(TUser& session) {
    // Until the database has told whether it asks for a login, the fields stay open.
    const bool required = session.Connecting() || session.Options().LoginRequired;
    session.SetOutput("edtUsername.Enabled", required);
    session.SetOutput("edtPassword.Enabled", required);
    session.SetOutput("edtUsername.Text", std::string("Administrator"));
}

void TFormAccess::FMFrmAccess_OnKeyDown(TUser& session) {
    const TLoginWindowHandler handler(session);
    const int key = session.GetInputInteger("Key");
    if (key == 13)
        FMFrmAccess_btnOK_OnClick(session);
    else if (key == 27)
        session.SetOutput("FMFrmAccess.ModalResult", 2);
}

void TFormAccess::FMFrmAccess_btnOK_OnClick(TUser& session) {
    const TLoginWindowHandler handler(session);
    if (!TakeConnection(session)) return;
    const std::string user = u3::Trim(session.GetInputString("edtUsername.Text"));
    const std::string password = u3::Trim(session.GetInputString("edtPassword.Text"));
    if (session.Options().LoginRequired && !session.CheckAdminLogin(user, password)) {
        session.ShowMessage("FM3Access.Unknown.User", "Information",
                            "Unknown user name or password", "0", "&OK", "", 15);
        session.SetOutput("edtPassword._SelectAll", 0);
        session.SetOutput("edtPassword._SetFocus", 0);
        return;
    }
    session.SetOutput("FMFrmAccess.Modalresult", 1);
    session.LoggedIn = true;
}

void TFormAccess::FMFrmAccess_rbnDemo_OnChange(TUser& session) {
    const TLoginWindowHandler handler(session);
    const bool demo = session.GetInputBoolean("rbnDemo.Checked");
    Switch(session, demo);
    std::string caption =
        session.DictionaryWord("GUIUser.Client.Title.1", "Cobaltrine Server Manager");
    if (demo) caption += " (DEMO)";
    session.SetOutput("FormTools.Caption", caption);
    UpdateLoginFields(session);
}

}  // namespace tool
