// The login window's logic: user name and password, production or demo database.
#pragma once

#include "g3Serv.h"

namespace tool {

class TUser;

class TFormAccess : public g3::TServerForm {
public:
    TFormAccess();

    void FMFrmAccess_OnShow(TUser& session);
    void FMFrmAccess_OnKeyDown(TUser& session);
    void FMFrmAccess_btnOK_OnClick(TUser& session);
    void FMFrmAccess_rbnDemo_OnChange(TUser& session);
    void UpdateLoginFields(TUser& session);

private:
    // Switches the session's database; when the switch fails the radio buttons are set back to
    // the database the session kept, and the error goes on to the engine. While the session
    // connects, the choice is kept for TakeConnection.
    void Switch(TUser& session, bool demo);
    // Waits for the session's connection and switches to the database chosen meanwhile. Without
    // a connection the error is shown with its reason and the window stays (false).
    bool TakeConnection(TUser& session);
};

}  // namespace tool
