// The history page: the plug-in servers with a row for all of them, the journal of the chosen
// one, and its export to a CSV file in the data folder.
#pragma once

#include <functional>

#include "LibHistory.h"
#include "g3Serv.h"

namespace tool {

// The two lists of the page, held by the session.
struct THistoryLists {
    THistoryServiceDataList* Servers = nullptr;
    THistoryDataList* Journal = nullptr;
};

class TFormHistory : public g3::TServerForm {
public:
    // How the page finds the session's lists.
    using TListsOf = std::function<THistoryLists(g3::TServerUser&)>;
    explicit TFormHistory(TListsOf listsOf);

    void Init(g3::TServerUser& session);
    void RefreshOnClick(g3::TServerUser& session);
    void ExportOnClick(g3::TServerUser& session);
    void ServicesListOnDLClick(g3::TServerUser& session);

    // "<data folder>all plugins.csv" for the all-servers row, else the server's name + ".csv".
    static std::string ExportFileName(THistoryServiceDataList& servers, std::int32_t row);

private:
    THistoryLists Lists(g3::TServerUser& session) const;

    TListsOf FListsOf;
};

}  // namespace tool
