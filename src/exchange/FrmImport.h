// The import page: the folder list, the recognised archives of the import directory with
// check marks, and the import of the checked ones into the destination folder.
#pragma once

#include "LibExchange.h"
#include "g3Serv.h"

namespace tool {

class TFormImport : public g3::TServerForm {
public:
    explicit TFormImport(TExchangeOf of);
    void Init(g3::TServerUser& s);
    void SpbImportOnClick(g3::TServerUser& s);
    void SpbRefreshImportOnClick(g3::TServerUser& s);
    void ImportListOnDLClick(g3::TServerUser& s);
    void ImportBrowseOnMouseDown(g3::TServerUser& s);

private:
    TExchangeOf FOf;
};

}  // namespace tool
