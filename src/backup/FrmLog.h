// The log window of the backup page: runs a backup or a restore of the demo or the production
// database as a chain of events, so that its label is painted before the work. While another
// job starts or ends, it waits for it in the progress dialog, which its user may cancel.
#pragma once

#include "FrmBackup.h"

namespace tool {

class TFormLog : public g3::TServerForm {
public:
    explicit TFormLog(TBackupSessionOf stateOf);

    void StartOnClick(g3::TServerUser& session);
    void Backup(g3::TServerUser& session);
    void Backup2(g3::TServerUser& session);
    void Restore(g3::TServerUser& session);
    void Restore2(g3::TServerUser& session);
    void Restore3(g3::TServerUser& session);
    void Restore4(g3::TServerUser& session);

private:
    void JobWaitEnded(g3::TServerUser& session, const TJobWait& wait, TJobWaitEnd end);
    TBackupSession& State(g3::TServerUser& session) const;

    TBackupSessionOf FStateOf;
};

}  // namespace tool
