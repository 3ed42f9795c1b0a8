// Handlers of the emptying dialog.
#include "FrmEmptyDB.h"

#include <stdexcept>

#include "LibDBJobScope.h"
#include "LibDBServers.h"
#include "d3Database.h"
#include "u3Clock.h"

namespace tool {

namespace {

// The check boxes and the part of the database each keeps.
constexpr std::pair<const char*, std::uint8_t> kKeepBoxes[] = {
    {"cbUsersGroupsMappings.Checked", 1},
    {"cbTemplates.Checked", 2},
    {"cbAddressBookNew.Checked", 4},
    {"cbNonSentAppls.Checked", 8},
};

// The kind word ("production" or "demo") as the session's language names it: the question and
// the result message name the database alike.
std::string KindText(g3::TServerUser& session, const std::string& kindWord) {
    return kindWord == "production"
               ? session.DictionaryWord("FrmEmptyDB.sbtnOk.Click.ProductionMode", "production")
               : session.DictionaryWord("FrmEmptyDB.sbtnOk.Click.DemoMode", "demo");
}

// The emptying's closing message, and after it the servers its job could not start and left in
// the record (each with why).
std::string WithServersLeftStopped(std::string message) {
    if (const std::string left = TakeServersLeftStopped(); !left.empty())
        message += (message.empty() ? "" : "\r\n") + left;
    return message;
}
}  // namespace

TFormEmptyDB::TFormEmptyDB(TBackupSessionOf stateOf) : FStateOf(std::move(stateOf)) {
    RegisterEvent("FormEmptyDB_sbtnOk_OnClick", &TFormEmptyDB::OkOnClick, this);
    RegisterEvent("FormEmptyDB_sbtnOk_OnClick1", &TFormEmptyDB::OkOnClick1, this);
    RegisterEvent("FormEmptyDB_sbtnOk_OnClick2", &TFormEmptyDB::OkOnClick2, this);
    RegisterEvent("case_InsertUpdate", &TFormEmptyDB::InsertUpdate, this);
    RegisterEvent("FormEmptyDB_Start", &TFormEmptyDB::Start, this);
    RegisterJobWait(
        *this, "FormEmptyDB",
        [this](g3::TServerUser& session) -> TJobWait& { return State(session).Emptying.Wait; },
        [this](g3::TServerUser& session, const TJobWait&, TJobWaitEnd end) {
            JobWaitEnded(session, end);
        });
}

TBackupSession& TFormEmptyDB::State(g3::TServerUser& session) const {
    TBackupSession* state = FStateOf ? FStateOf(session) : nullptr;
    if (!state) throw std::logic_error("The session holds no backup state");
    return *state;
}

void TFormEmptyDB::OkOnClick(g3::TServerUser& session) {
    TBackupSession::TEmptying& emptying = State(session).Emptying;
    const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    if (session.GetInputBoolean("rbtneVUK.Checked")) {
        emptying.DatabaseFile = db.ProductionDatabaseName;
        emptying.KindWord = "production";
    } else {
        emptying.DatabaseFile = db.DemoDatabaseName;
        emptying.KindWord = "demo";
    }
    emptying.KeepBits = 0;
    for (const auto& [box, bit] : kKeepBoxes)
        if (session.GetInputBoolean(box)) emptying.KeepBits |= bit;
    session.ShowMessage("", "Question",
                        FormatText(session.DictionaryWord("FrmEmptyDB.sbtnOk.Click.Question",
                                                          "Are you sure you want to empty the %s "
                                                          "database?"),
                                   {KindText(session, emptying.KindWord)}),
                        "0", "Yes,No", "FormEmptyDB_sbtnOk_OnClick1", 1);
}

// "Yes": the emptying starts at once when no other job starts or ends; else the dialog first
// waits for that in the progress dialog, which says what it waits for. Cancelled (the emptying
// dialog's Cancel or its closing), the emptying is abandoned before it has touched anything.
void TFormEmptyDB::OkOnClick1(g3::TServerUser& session) {
    if (session.GetInputInteger("ModalResult") != 0) return;
    if (!StartsJobWait(State(session).Emptying.Wait)) {
        Start(session);
        return;
    }
    // Its OK waits with it; Cancel and closing the dialog cancel the wait between two tries.
    session.SetOutput("sbtnOk.Enabled", false);
    TBusyPointer::Show(session, "FormEmptyDB");
    // The dialog's own Cancel cancels: the progress dialog's buttons, which the modal dialog
    // keeps from the pointer, are not shown.
    ShowJobWaitGauge(session, "FormEmptyDB",
                     session.DictionaryWord("FrmEmptyDB.FormGauge.Caption", "Database emptying"),
                     session.DictionaryWord("FrmEmptyDB.gbxProgress.WaitingForJob",
                                            "Waiting for another database job to start or end. "
                                            "Cancel leaves everything as it is."));
}

// The end of the wait: the emptying starts; or, cancelled, nothing was touched and the dialog is
// as it was before OK; or the wait has passed, and the emptying does not run.
void TFormEmptyDB::JobWaitEnded(g3::TServerUser& session, TJobWaitEnd end) {
    if (end == TJobWaitEnd::Run) {
        session.SetOutput("Client._Callback", "FormEmptyDB_Start");
        return;
    }
    TBusyPointer::Hide(session, "FormEmptyDB");
    session.SetOutput("sbtnOk.Enabled", true);
    if (end == TJobWaitEnd::Cancelled) return;
    TBackupSession& state = State(session);
    state.PendingResultMessage =
        FormatText(session.DictionaryWord("FrmEmptyDB.ResultMessage.Empty.Error",
                                          "Error occurred while %s database emptying: %s."),
                   {KindText(session, state.Emptying.KindWord), TDBJobScope::WaitPassedText()});
    session.SetOutput("FormEmptyDB._Close", "");
}

// The emptying under its progress window, one step an event.
void TFormEmptyDB::Start(g3::TServerUser& session) {
    CreateBareGauge(
        session, session.DictionaryWord("FrmEmptyDB.FormGauge.Caption", "Database emptying"),
        session.DictionaryWord("FrmEmptyDB.gbxProgress.Caption1", "Stopping plugin servers..."));
    session.SetOutput("FormGauge.MaxValue", 4);
    // Both windows wait for the emptying under the busy pointer until they are closed.
    TBusyPointer::Show(session, "FormEmptyDB");
    TBusyPointer::Show(session, "FormGauge");
    session.SetOutput("FormGauge._Show", "");
    session.SetOutput("Client._Callback", "FormEmptyDB_sbtnOk_OnClick2");
}

void TFormEmptyDB::OkOnClick2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    state.PendingResultMessage = WithServersLeftStopped(
        FormatText(session.DictionaryWord("FrmEmptyDB.ResultMessage.Empty.Success",
                                          "Emptying of %s database is done successfully."),
                   {KindText(session, state.Emptying.KindWord)}));
    state.Emptying.Step = 0;
    InsertUpdate(session);
    session.SetOutput("FormGauge.Visible", false);
    session.SetOutput("FormGauge._Free", 0);
    session.SetOutput("FormEmptyDB._Close", "");
}

void TFormEmptyDB::InsertUpdate(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    TBackupSession::TEmptying& emptying = state.Emptying;
    const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    try {
        switch (emptying.Step) {
            case 0:
                {
                    // Refused for want of room before it touches anything, the session's
                    // connection too (its close may write).
                    TSessionReport report(session);
                    CheckRoomForCompaction(emptying.DatabaseFile, &report);
                }
                // Refused while a holder of the database does not answer, before anything is
                // touched: the session's connection stays open.
                RefuseWhileStopped(emptying.DatabaseFile);
                if (state.Connection) u3::WhilePulsing([&] { state.Connection->Disconnect(); });
                TakeServersLeftStopped();  // said by what ended before (and logged)
                // A job like the others from here to the last step: the database is its alone,
                // and the servers' own connections and locks, which would make the emptying fail
                // half-way, stay stopped.
                emptying.Job.reset();
                emptying.Job = WriterScope(emptying.DatabaseFile);
                session.SetOutput(
                    "FormGauge.gbxProgress.Caption",
                    session.DictionaryWord("FrmEmptyDB.gbxProgress.Caption2", "Deleting data..."));
                break;
            case 1: {
                if (!emptying.Job) throw std::logic_error("The emptying has no job");
                TSessionReport report(session);
                EmptyDatabaseIn(*emptying.Job, emptying.DatabaseFile, db.UserName, db.Password,
                                emptying.KeepBits, &report);
                session.SetOutput("FormGauge.gbxProgress.Caption",
                                  session.DictionaryWord("FrmEmptyDB.gbxProgress.Caption3",
                                                         "Compressing database..."));
                break;
            }
            case 2: {
                TSessionReport report(session);
                if (!emptying.Job) throw std::logic_error("The emptying has no job");
                CompressDatabaseIn(*emptying.Job, emptying.DatabaseFile, db.UserName, db.Password,
                                   &report);
                session.SetOutput("FormGauge.gbxProgress.Caption",
                                  session.DictionaryWord("FrmEmptyDB.gbxProgress.Caption4",
                                                         "Starting plugin servers..."));
                break;
            }
            case 3:
                // The last job of all starts the servers again.
                emptying.Job.reset();
                if (state.Connection) u3::WhilePulsing([&] { state.Connection->Connect(); });
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        emptying.Job.reset();
        // The session's connection, closed for the emptying, is open again for the pages.
        try {
            if (state.Connection && !state.Connection->Connected())
                u3::WhilePulsing([&] { state.Connection->Connect(); });
        } catch (const std::exception& again) {
            session.Log(1, std::string("The database could not be opened again: ") + again.what());
        }
        state.PendingResultMessage = WithServersLeftStopped(
            FormatText(session.DictionaryWord("FrmEmptyDB.ResultMessage.Empty.Error",
                                              "Error occurred while %s database emptying: %s."),
                       {KindText(session, emptying.KindWord), e.what()}));
        return;
    }
    if (emptying.Step < 4) {
        ++emptying.Step;
        session.SetOutput("FormGauge.Progress", emptying.Step);
        session.SetOutput("Client._Callback", "case_InsertUpdate");
    }
}

}  // namespace tool
