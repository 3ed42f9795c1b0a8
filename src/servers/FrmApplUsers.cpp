// Handlers of the sessions page.
#include "FrmApplUsers.h"

#include <stdexcept>

#include "GridColumns.h"
#include "u3StrLib.h"

namespace tool {

namespace {
// The input holding the clicked grid row; the log buttons and the terminate button read the row
// from it.
constexpr const char* kRowInput = "sdgApplUsers._Row";
constexpr const char* kHint =
    "Clique em \"Ver histórico do usuário\" ou \"Ver histórico completo do usuário\" para ver o "
    "histórico do usuário";

// The hint in the session's language, naming the log buttons as the page names them.
std::string LogHint(g3::TServerUser& session) {
    // A missing key falls back to kHint. This hint is used both on a double-click and as the first
    // part of Hint after a refresh.
    return session.DictionaryWord("FrmApplUsers.LogHint", kHint);
}
}  // namespace

// Each event name is bound to a handler of this page. The "OnClick2" name is also the answer event
// that TerminateUserOnClick passes to ShowMessage. The refresh name is the client callback it
// sets. Those strings must stay equal to these.
TFormApplUsers::TFormApplUsers(TListOf listOf) : fListOf(std::move(listOf)) {
    RegisterEvent("FormApplUsers_Init", &TFormApplUsers::Init, this);
    RegisterEvent("FormApplUsers_spbTerminateUser_OnClick", &TFormApplUsers::TerminateUserOnClick,
                  this);
    RegisterEvent("FormApplUsers_spbTerminateUser_OnClick2", &TFormApplUsers::TerminateUserOnClick2,
                  this);
    RegisterEvent("FormApplUsers_spbUsersRefresh_OnClick", &TFormApplUsers::UsersRefreshOnClick,
                  this);
    RegisterEvent("FormApplUsers_cbApplications_OnChange", &TFormApplUsers::ApplicationsOnChange,
                  this);
    RegisterEvent("FormApplUsers_sdgApplUsers_OnDLClick", &TFormApplUsers::ApplUsersOnDLClick,
                  this);
    RegisterEvent("FormApplUsers_spbGetLog_OnClick", &TFormApplUsers::GetLogOnClick, this);
    RegisterEvent("FormApplUsers_spbGetFullLog_OnClick", &TFormApplUsers::GetFullLogOnClick, this);
}

// Each handler starts here, so a session whose getter is empty or returns null throws logic_error
// before any output is set.
TUsersDataList& TFormApplUsers::List(g3::TServerUser& session) const {
    TUsersDataList* list = fListOf ? fListOf(session) : nullptr;
    if (!list) throw std::logic_error("The session holds no list of sessions");
    return *list;
}

// Hides the applications box, which is why ApplicationsOnChange has nothing to do.
void TFormApplUsers::Init(g3::TServerUser& session) {
    ServeDataList(session, "UsersDataList", List(session), "sdgApplUsers");
    session.SetOutput("spbGetLog.Glyph", "batch");
    session.SetOutput("spbGetFullLog.Glyph", "getlog");
    session.SetOutput("spbTerminateUser.Glyph", "stopuser");
    session.SetOutput("spbUsersRefresh.Glyph", "reload");
    session.SetOutput("cbApplications.Visible", false);
}

void TFormApplUsers::ApplicationsOnChange(g3::TServerUser&) {}

// A double-click does not load a log: it only puts the hint back in the memo.
void TFormApplUsers::ApplUsersOnDLClick(g3::TServerUser& session) {
    session.SetOutput("mmUserLog.Text", LogHint(session));
}

// Adds one CRLF-separated line for each server named by UnreadServers. For example, two such
// servers give the hint plus two lines, each with the localized phrase, a space and the server's
// name.
std::string TFormApplUsers::Hint(g3::TServerUser& session) const {
    std::string text = LogHint(session);
    // Running servers that could not be asked are named below the hint.
    for (const std::string& name : List(session).UnreadServers())
        text += "\r\n" +
                session.DictionaryWord("FrmApplUsers.ServerNotAnswering",
                                       "The sessions of this server could not be read:") +
                " " + name;
    return text;
}

// The log buttons and their menu items are enabled only when the refreshed list has at least one
// session. The memo is reset so that unread servers are named after every refresh.
void TFormApplUsers::UsersRefreshOnClick(g3::TServerUser& session) {
    TUsersDataList& list = List(session);
    list.Refresh();
    list.RefreshData(0, -1);
    const bool any = list.Count() > 0;
    for (const char* control : {"spbGetLog", "spbGetFullLog", "spbTerminateUser", "mniGetUserLog",
                                "mniGetFullUserLog", "mniTerminateUser"})
        session.SetOutput(std::string(control) + ".Enabled", any);
    session.SetOutput("mmUserLog.Text", Hint(session));
}

// A row outside the list leaves the memo as it was. Otherwise the log is cleaned line by line and
// joined again with CRLF, including after the last line.
void TFormApplUsers::GetLogOnClick(g3::TServerUser& session) {
    TUsersDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    if (!list.IsRow(row)) return;
    std::vector<std::string> lines = u3::SplitLines(list.GetUserLog(row));
    CleanLog(lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    session.SetOutput("mmUserLog.Text", text);
}

// Unlike GetLogOnClick, the log is shown as read, without splitting or cleaning.
void TFormApplUsers::GetFullLogOnClick(g3::TServerUser& session) {
    TUsersDataList& list = List(session);
    const std::int32_t row = session.GetInputInteger(kRowInput);
    if (!list.IsRow(row)) return;
    session.SetOutput("mmUserLog.Text", list.GetUserLog(row));
}

void TFormApplUsers::TerminateUserOnClick(g3::TServerUser& session) {
    TUsersDataList& list = List(session);
    // The row is kept in the list because the confirmation arrives later as a separate event,
    // which has only SelectedRow to go on.
    list.SetSelectedRow(session.GetInputInteger(kRowInput));
    if (list.IsRow(list.SelectedRow()))
        session.ShowMessage("FrmApplUsers.spbTerminateUser.Click", "Question",
                            "Are you sure you want to disconnect the selected user session?", "0",
                            "Yes,Cancel", "FormApplUsers_spbTerminateUser_OnClick2", 15);
    // Set whether or not the question was shown, so the grid is refreshed either way.
    session.SetOutput("Client._Callback", "FormApplUsers_spbUsersRefresh_OnClick");
}

void TFormApplUsers::TerminateUserOnClick2(g3::TServerUser& session) {
    // Only a ModalResult of 0 goes on; any other answer leaves the session running.
    if (session.GetInputInteger("ModalResult") != 0) return;
    TUsersDataList& list = List(session);
    const std::string text = list.TerminateUser(list.SelectedRow());
    // An empty text from TerminateUser means the session was ended; anything else is shown as an
    // error.
    if (!text.empty()) session.ShowMessage("", "Error", text, "0", "&OK", "", 1);
}

}  // namespace tool
