// The emptying dialog: removes the filing data of the production or the demo database, keeping
// what the administrator chose, and compacts it, one step per event call under the client's
// progress window, inside one job scope from the first step to the last (the suite's servers stay
// stopped, no other job writes the database); while another job starts or ends, the dialog
// first waits for it in the progress dialog, which may be cancelled. What the dialog chose, the
// wait and the step reached are kept in the session's backup state.
#pragma once

#include <cstdint>
#include <string>

#include "FrmBackup.h"
#include "LibDBBackup.h"

namespace tool {

class TFormEmptyDB : public g3::TServerForm {
public:
    explicit TFormEmptyDB(TBackupSessionOf stateOf);

    void OkOnClick(g3::TServerUser& session);
    void OkOnClick1(g3::TServerUser& session);
    void OkOnClick2(g3::TServerUser& session);
    void InsertUpdate(g3::TServerUser& session);
    void Start(g3::TServerUser& session);

private:
    void JobWaitEnded(g3::TServerUser& session, TJobWaitEnd end);
    TBackupSession& State(g3::TServerUser& session) const;

    TBackupSessionOf FStateOf;
};

}  // namespace tool
