// The export page: its export and refresh buttons and the question before archives of the
// same names are overwritten.
#pragma once

#include "LibExchange.h"
#include "g3Serv.h"

namespace tool {

class TFormExport : public g3::TServerForm {
public:
    explicit TFormExport(TExchangeOf of);
    void Init(g3::TServerUser& s);
    void SpbExportOnClick(g3::TServerUser& s);
    void SpbRefreshExportOnClick(g3::TServerUser& s);
    void SpbExportOnClick2(g3::TServerUser& s);

private:
    TExchangeOf FOf;
};

// The busy pointer over a window while a job that runs over several round trips blocks it (the
// export's progress dialog): true shows the hourglass, false the window's own pointer again. A
// job done within one event needs none: the client shows the hourglass while it waits.
void SetBusyPointer(g3::TServerUser& s, const std::string& window, bool busy);

}  // namespace tool
