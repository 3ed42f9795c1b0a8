// The sessions page: lists the sessions of the running plug-in servers, shows a session's log
// and ends a session.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "LibUsers.h"
#include "g3Serv.h"

namespace tool {

class TFormApplUsers : public g3::TServerForm {
public:
    // How the page finds the session's list of sessions.
    using TListOf = std::function<TUsersDataList*(g3::TServerUser&)>;
    explicit TFormApplUsers(TListOf listOf);

    void Init(g3::TServerUser& session);
    void TerminateUserOnClick(g3::TServerUser& session);
    void TerminateUserOnClick2(g3::TServerUser& session);
    void UsersRefreshOnClick(g3::TServerUser& session);
    void ApplicationsOnChange(g3::TServerUser& session);
    void ApplUsersOnDLClick(g3::TServerUser& session);
    void GetLogOnClick(g3::TServerUser& session);
    void GetFullLogOnClick(g3::TServerUser& session);

    // Removes the parameter blocks from a log held as lines.
    static void CleanLog(std::vector<std::string>& lines) { tool::CleanLog(lines); }

private:
    TUsersDataList& List(g3::TServerUser& session) const;
    std::string Hint(g3::TServerUser& session) const;

    TListOf fListOf;
};

}  // namespace tool
