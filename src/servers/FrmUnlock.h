// The record-lock page: lists the locks of the forms database and removes a stale one.
#pragma once

#include <functional>

#include "LibLocks.h"
#include "g3Serv.h"

namespace tool {

class TFormUnlock : public g3::TServerForm {
public:
    // How the page finds the session's lock list.
    using TListOf = std::function<TLockDataList*(g3::TServerUser&)>;
    explicit TFormUnlock(TListOf listOf);

    void Init(g3::TServerUser& session);
    void UnlockOnClick(g3::TServerUser& session);
    void UnlockOnClick2(g3::TServerUser& session);
    void UnlockRefreshOnClick(g3::TServerUser& session);

private:
    TLockDataList& List(g3::TServerUser& session) const;

    TListOf fListOf;
};

}  // namespace tool
