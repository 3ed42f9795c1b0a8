// The emptying dialog: removes the filing data of the production or the demo database, keeping
// what the administrator chose, and compacts it, one step per event call under the client's
// progress window. The suite's servers stay stopped from the first step to the last.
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

    int Step() const { return FStep; }
    std::uint8_t KeepBits() const { return FKeepBits; }

private:
    TBackupSession& State(g3::TServerUser& session) const;
    // Restarts the servers stopped by the first step (once); failures are logged.
    void RestartServers(g3::TServerUser& session);

    TBackupSessionOf FStateOf;
    int FStep = 0;
    std::string FDatabaseFile;
    std::string FKindWord;
    std::uint8_t FKeepBits = 0;
    TStoppedServerList FStopped;
    bool FServersStopped = false;
};

}  // namespace tool
