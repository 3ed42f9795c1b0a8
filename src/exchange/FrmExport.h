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

}  // namespace tool
