// Handlers of the record-lock page. Removing a lock leaves the session that held it running, as
// the question before it promises.
#include "FrmUnlock.h"

#include <stdexcept>

#include "GridColumns.h"
#include "u3Logger.h"

namespace tool {

// The "OnClick2" name is the answer event that UnlockOnClick passes to ShowMessage. The refresh
// name is the client callback it sets. Those strings must stay equal to these.
TFormUnlock::TFormUnlock(TListOf listOf) : fListOf(std::move(listOf)) {
    RegisterEvent("FormUnlock_Init", &TFormUnlock::Init, this);
    RegisterEvent("FormUnlock_spbUnlock_OnClick", &TFormUnlock::UnlockOnClick, this);
    RegisterEvent("FormUnlock_spbUnlock_OnClick2", &TFormUnlock::UnlockOnClick2, this);
    RegisterEvent("FormUnlock_spbUnlockRefresh_OnClick", &TFormUnlock::UnlockRefreshOnClick, this);
}

// Throws logic_error when the getter is empty or returns null, before any handler touches the
// page.
TLockDataList& TFormUnlock::List(g3::TServerUser& session) const {
    TLockDataList* list = fListOf ? fListOf(session) : nullptr;
    if (!list) throw std::logic_error("The session holds no lock list");
    return *list;
}

void TFormUnlock::Init(g3::TServerUser& session) {
    ServeDataList(session, "LockDataList", List(session), "sdgUnlock");
    session.SetOutput("spbUnlock.Glyph", "unlock");
    session.SetOutput("spbUnlockRefresh.Glyph", "reload");
}

// The unlock button and its menu item are enabled only when at least one lock was read.
void TFormUnlock::UnlockRefreshOnClick(g3::TServerUser& session) {
    TLockDataList& list = List(session);
    list.Refresh();
    list.RefreshData(0, -1);
    const bool any = list.Count() > 0;
    session.SetOutput("spbUnlock.Enabled", any);
    session.SetOutput("mniUnlock2.Enabled", any);
}

void TFormUnlock::UnlockOnClick(g3::TServerUser& session) {
    TLockDataList& list = List(session);
    // The row is stored in the list because DeleteLock, run from the later answer event, deletes
    // the stored row rather than reading the input again.
    list.SetSelectedRow(session.GetInputInteger("sdgUnlock._Row"));
    if (list.IsRow(list.SelectedRow()))
        session.ShowMessage("FrmUnlock.spbUnlock.Click", "Question",
                            "Are you sure you want to unlock the selected database record? This "
                            "will NOT terminate any corresponding user session if active.",
                            "0", "Yes,Cancel", "FormUnlock_spbUnlock_OnClick2", 15);
    // Set in both cases, so the lock grid is reloaded whether or not the question was shown.
    session.SetOutput("Client._Callback", "FormUnlock_spbUnlockRefresh_OnClick");
}

void TFormUnlock::UnlockOnClick2(g3::TServerUser& session) {
    // Only a ModalResult of 0 deletes anything.
    if (session.GetInputInteger("ModalResult") != 0) return;
    bool deleted = false;
    // DeleteLock throws out_of_range when the stored row no longer fits the list. That, like any
    // std::exception, is logged and then reported with the same message as a false result.
    try {
        deleted = List(session).DeleteLock();
        if (!deleted) u3::LogError("TFormUnlock.UnlockOnClick2", "the lock could not be deleted");
    } catch (const std::exception& e) {
        u3::LogError("TFormUnlock.UnlockOnClick2", e.what());
    }
    if (!deleted)
        session.ShowMessage("FrmUnlock.spbUnlock.Click2.Error", "Error", "Can't unlock record", "0",
                            "&OK", "", 1);
}

}  // namespace tool
