// Handlers of the log window: the backup run and the restore run.
#include "FrmLog.h"

#include <algorithm>
#include <stdexcept>

#include "LibDBJobScope.h"
#include "LibDBServers.h"
#include "d3Database.h"
#include "d3DatabaseUse.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace tool {

namespace {

// The end of a run, on every exit: the buttons enabled again and, while the window stays open,
// the label pointing to Close, the next step, which has the focus. How the run ended is said
// once, by the page's message once the window is closed: a restore that has ended with a result
// leaves Start disabled, so that no later run of the window replaces that result.
struct TEndOfRun {
    g3::TServerUser& Session;
    TBackupSession& State;
    bool WindowClosed = false;
    // How the job ended: its text, and the window closed on an error.
    void Take(const TJobOutcome& outcome) {
        State.PendingResultMessage = outcome.Message;
        if (State.LogMode == 1 && !outcome.Message.empty()) State.LogRestoreEnded = true;
        if (!outcome.Error) return;
        Session.SetOutput("FormLog.ModalResult", 7);
        WindowClosed = true;
    }
    ~TEndOfRun() {
        try {
            Session.SetOutput("spbStart.Enabled", !State.LogRestoreEnded);
            Session.SetOutput("spbClose.Enabled", true);
            if (WindowClosed) return;
            Session.SetOutput("lblInfo.Caption",
                              Session.DictionaryWord("FrmLog.Database.Ended",
                                                     "Close the window to see the result."));
            Session.SetOutput("spbClose._SetFocus", true);
        } catch (...) {
        }
    }
};

// What a step that runs the job holds while it runs: the end of the run, the busy pointer (which
// ends before it) and the report to the session. The text of an earlier run is forgotten.
struct TLogRun {
    TLogRun(g3::TServerUser& session, TBackupSession& state)
        : OnExit{session, state}, Busy(session, "FormLog"), Report(session) {
        state.PendingResultMessage.clear();
        TakeServersLeftStopped();  // said by what ended before (and logged)
    }
    TEndOfRun OnExit;
    const TBusyPointer Busy;
    TSessionReport Report;
};

// The job of the log window on the database the session chose, as the database settings name
// its user.
TDatabaseJob LogJob(const TBackupSession& state) {
    const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    TDatabaseJob job;
    job.DatabaseFile = state.LogDatabaseFile;
    job.KindSuffix = state.KindSuffix;
    job.BackupFile = state.ChosenBackupFile;
    job.UserName = db.UserName;
    job.Password = db.Password;
    job.LocalDir = state.LocalDir;
    job.HasFiledApplications = state.HasFiledApplications;
    return job;
}

// The outcome of a job, which says at its end which servers it could not start as their account
// and left stopped for the next job.
TJobOutcome WithServersLeftStopped(TJobOutcome outcome) {
    if (const std::string left = TakeServersLeftStopped(); !left.empty())
        outcome.Message += (outcome.Message.empty() ? "" : "\r\n") + left;
    return outcome;
}

// Goes on with the step `next`, which runs the job, at once when no other job starts or ends;
// else first waits for that in the progress dialog, which says what the window waits for, and
// says `working` again once the wait is over. Cancelled (the dialog's Cancel, or the log
// window's Close, Escape or its closing), the job is abandoned before it has touched anything.
void GoOnWhenNoJobStarts(g3::TServerUser& session, TBackupSession& state, const std::string& next,
                         const std::string& working) {
    if (!StartsJobWait(state.JobWait)) {
        session.SetOutput("Client._Callback", next);
        return;
    }
    state.JobWait.Next = next;
    state.JobWait.Working = working;
    const std::string text = session.DictionaryWord(
        "FrmLog.Database.WaitingForJob",
        "Waiting for another database job to start or end. Cancel leaves everything as it is.");
    session.SetOutput("lblInfo.Caption", text);
    // The log window stays the modal one: its Close (and Escape, and closing it) cancels the
    // wait between two tries. The progress dialog's buttons, which the modal window keeps from
    // the pointer, are not shown.
    session.SetOutput("spbClose.Enabled", true);
    ShowJobWaitGauge(session, "FormLog",
                     session.DictionaryWord("FrmLog.FormGauge.Caption", "Waiting"), text);
}

}  // namespace

TFormLog::TFormLog(TBackupSessionOf stateOf) : FStateOf(std::move(stateOf)) {
    RegisterEvent("FormLog_spbStart_OnClick", &TFormLog::StartOnClick, this);
    RegisterEvent("FormLog_Backup", &TFormLog::Backup, this);
    RegisterEvent("FormLog_Backup2", &TFormLog::Backup2, this);
    RegisterEvent("FormLog_Restore", &TFormLog::Restore, this);
    RegisterEvent("FormLog_Restore2", &TFormLog::Restore2, this);
    RegisterEvent("FormLog_Restore3", &TFormLog::Restore3, this);
    RegisterEvent("FormLog_Restore4", &TFormLog::Restore4, this);
    RegisterJobWait(
        *this, "FormLog",
        [this](g3::TServerUser& session) -> TJobWait& { return State(session).JobWait; },
        [this](g3::TServerUser& session, const TJobWait& wait, TJobWaitEnd end) {
            JobWaitEnded(session, wait, end);
        });
}

TBackupSession& TFormLog::State(g3::TServerUser& session) const {
    TBackupSession* state = FStateOf ? FStateOf(session) : nullptr;
    if (!state) throw std::logic_error("The session holds no backup state");
    return *state;
}

void TFormLog::StartOnClick(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    // A restore of this window has ended: its result waits for Close, and nothing replaces it.
    if (state.LogRestoreEnded) {
        session.SetOutput("spbStart.Enabled", false);
        return;
    }
    const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    if (session.GetInputBoolean("rbDemo.Checked")) {
        state.LogDatabaseFile = db.DemoDatabaseName;
        state.KindSuffix = ".demo";
    } else if (session.GetInputBoolean("rbProd.Checked")) {
        state.LogDatabaseFile = db.ProductionDatabaseName;
        state.KindSuffix = ".prod";
    }
    try {
        const char* next = nullptr;
        if (state.LogMode == 0)
            next = "FormLog_Backup";
        else if (state.LogMode == 1)
            next = "FormLog_Restore";
        else
            throw std::runtime_error("Wrong log param");
        session.SetOutput("spbStart.Enabled", false);
        session.SetOutput("spbClose.Enabled", false);
        session.SetOutput("Client._Callback", next);
    } catch (const std::exception& e) {
        session.SetOutput("FormLog.ModalResult", 7);
        state.PendingResultMessage =
            FormatText(session.DictionaryWord("FrmLog.ResultMessage.spbStart.Click",
                                              "Error occurred while database processing: %s"),
                       {e.what()});
    }
}

void TFormLog::Backup(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    const std::string dir = state.Directory();
    if (!dir.empty() && u3::DirectoryExists(dir))
        session.SetOutput(
            "lblInfo.Caption",
            session.DictionaryWord("FrmLog.Database.Backuping", "Database is being backed up..."));
    TBusyPointer::Show(session, "FormLog");
    GoOnWhenNoJobStarts(
        session, state, "FormLog_Backup2",
        session.DictionaryWord("FrmLog.Database.Backuping", "Database is being backed up..."));
}

void TFormLog::Backup2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    TLogRun run(session, state);
    TDatabaseJob job = LogJob(state);
    job.BackupDirectory = state.Directory();
    const TJobOutcome outcome = RunBackupJob(job, run.Report);
    if (!outcome.BackupFile.empty()) state.ChosenBackupFile = outcome.BackupFile;
    run.OnExit.Take(WithServersLeftStopped(outcome));
}

namespace {

// Whether the restore of the window asks before it overwrites (a production backup).
bool AsksBeforeRestore(const TBackupSession& state) {
    return u3::SameText(InnerExtension(state.ChosenBackupFile), ".prod");
}

// The job's refusal of a database that another program has open, or holds stopped, raised as the
// job raises it. Instances of the tool that only wait at their login windows (they give the
// database up when the job asks) and the suite's servers (the job stops them) are left to the
// job, as is a holder this account may not look at (the job looks again a while).
void RefuseWhileOthersHold(const std::string& db) {
    RefuseWhileStopped(db);
    std::vector<d3::TDatabaseHolder> holders = d3::HoldersOf(db);
    std::erase_if(holders, [](const d3::TDatabaseHolder& h) { return h.AtLogin; });
    if (!holders.empty()) RefuseDatabaseInUse(db, d3::DescribeHolders(holders));
    d3::TFileHolders others = d3::FileHoldersOf(db);
    std::erase_if(others.Pids,
                  [](long pid) { return d3::RunsThisProgram(pid) || StoppedByTheJobs(pid); });
    others.Unnamed = false;
    if (!others.Empty()) RefuseDatabaseInUse(db, d3::DescribeFileHolders(others));
}

// The window says that the database is being restored, under the busy pointer; or, where the
// restore would be refused because another program has the database open, the run ends at once
// on that refusal (the job's own check, made first): a refused restore never says that it
// restores. Answers whether the restore goes on.
bool SayRestoring(g3::TServerUser& session, TBackupSession& state) {
    try {
        RefuseWhileOthersHold(state.LogDatabaseFile);
    } catch (const std::exception& e) {
        // As a refusal of the job leaves it: the session's connection closed.
        if (state.Connection) u3::WhilePulsing([&] { state.Connection->Disconnect(); });
        TLogRun run(session, state);
        run.OnExit.Take(RestoreFailed(run.Report, e.what()));
        return false;
    }
    session.SetOutput("lblInfo.Caption", session.DictionaryWord("FrmLog.Database.Restoring",
                                                                "Database is being restored..."));
    TBusyPointer::Show(session, "FormLog");
    return true;
}

}  // namespace

// A production backup is restored only once the question is answered "Yes": until then the
// window says nothing of a restore.
void TFormLog::Restore(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (!AsksBeforeRestore(state) && !SayRestoring(session, state)) return;
    session.SetOutput("Client._Callback", "FormLog_Restore2");
}

void TFormLog::Restore2(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (AsksBeforeRestore(state))
        session.ShowMessage("LibDBBackup.RestoreDatabase.ProdOverwriteConfirmation", "Question",
                            "All data in the PROD database will be overwritten. Are you sure you "
                            "want to overwrite?",
                            "0", "Yes,Cancel", "FormLog_Restore3", 15);
    else
        session.SetOutput("Client._Callback", "FormLog_Restore3");
}

void TFormLog::Restore3(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    if (AsksBeforeRestore(state) && session.GetInputInteger("ModalResult") != 0) {
        // Cancel (or Escape): nothing was restored, the window says so and is ready for Start
        // again; a result still waiting for Close stays.
        if (state.Connection) u3::WhilePulsing([&] { state.Connection->Disconnect(); });
        session.SetOutput("lblInfo.Caption", session.DictionaryWord("FrmLog.Database.NotRestored",
                                                                    "Nothing was restored."));
        session.SetOutput("spbStart.Enabled", true);
        session.SetOutput("spbClose.Enabled", true);
        session.SetOutput("spbStart._SetFocus", true);
        return;
    }
    // The question answered "Yes", the restore goes on: the window says so now (the question
    // was heard before it).
    if (AsksBeforeRestore(state) && !SayRestoring(session, state)) return;
    GoOnWhenNoJobStarts(
        session, state, "FormLog_Restore4",
        session.DictionaryWord("FrmLog.Database.Restoring", "Database is being restored..."));
}

void TFormLog::Restore4(g3::TServerUser& session) {
    TBackupSession& state = State(session);
    TLogRun run(session, state);
    TJobOutcome outcome;
    try {
        if (state.Connection) u3::WhilePulsing([&] { state.Connection->Disconnect(); });
        outcome = RunRestoreJob(LogJob(state), run.Report);
    } catch (const std::exception& e) {
        outcome = RestoreFailed(run.Report, e.what());
    }
    run.OnExit.Take(WithServersLeftStopped(outcome));
}

// The end of the wait: the job runs; or, cancelled, nothing was touched and the window is as it
// was before Start; or the wait has passed, and the job does not run.
void TFormLog::JobWaitEnded(g3::TServerUser& session, const TJobWait& wait, TJobWaitEnd end) {
    if (end == TJobWaitEnd::Cancelled) {
        TBusyPointer::Hide(session, "FormLog");
        session.SetOutput("lblInfo.Caption", "");
        session.SetOutput("spbStart.Enabled", true);
        session.SetOutput("spbClose.Enabled", true);
        return;
    }
    if (end == TJobWaitEnd::Run) {
        session.SetOutput("spbClose.Enabled", false);
        session.SetOutput("lblInfo.Caption", wait.Working);
        session.SetOutput("Client._Callback", wait.Next);
        return;
    }
    TLogRun run(session, State(session));
    TJobOutcome outcome;
    outcome.Message = TDBJobScope::WaitPassedText();
    outcome.Error = true;
    run.OnExit.Take(outcome);
}

}  // namespace tool
