// The services page: lists the suite's plug-in servers and starts, stops, activates and
// deactivates them.
#pragma once

#include <cstdint>
#include <functional>

#include "LibServices.h"
#include "g3Serv.h"

namespace tool {

class TFormServices : public g3::TServerForm {
public:
    // How the page finds the session's server list.
    using TListOf = std::function<TServiceDataList*(g3::TServerUser&)>;
    explicit TFormServices(TListOf listOf);

    void Init(g3::TServerUser& session);
    void StartApplOnClick(g3::TServerUser& session);
    void StopOnClick(g3::TServerUser& session);
    void SrvRefreshOnClick(g3::TServerUser& session);
    void ServicesListOnDLClick(g3::TServerUser& session);
    void ActivateOnClick(g3::TServerUser& session);

    // Sets the buttons and menu items for one row; nothing for a row outside the list.
    static void UpdateButtons(g3::TServerUser& session, TServiceDataList& list, std::int32_t row);
    // Starts the service of every activated server other than the file manager.
    static void StartActivatedPluginServices(TServiceDataList& list, const std::string& fmService);
    // Stops the service of every server other than the file manager.
    static void StopPluginServices(TServiceDataList& list, const std::string& fmService);

private:
    TServiceDataList& List(g3::TServerUser& session) const;
    // A start or a stop of the server of the clicked row (no server there: nothing is done).
    // `change` gets the list, the server, the file manager's service name and whether the server
    // is the file manager; then the row is shown again, or for the file manager the whole list
    // after a pause.
    using TServerChange = std::function<void(TServiceDataList& list, Te3ServerInfo& server,
                                             const std::string& fmService, bool fileManager)>;
    void ChangeClickedServer(g3::TServerUser& session, const TServerChange& change);
    // Gives the list the focus when the button used is disabled now.
    static void FocusRowWhenDisabled(g3::TServerUser& session, bool buttonEnabled);

    TListOf fListOf;
};

// Pause before the whole list is read again after the file manager was started or stopped.
constexpr std::uint32_t kFileManagerRefreshPauseMs = 1000;

}  // namespace tool
