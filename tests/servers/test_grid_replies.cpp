// What the services, sessions and record-lock lists tell their grids when a grid asks for its
// columns: the reply read as the client reads it, entry by entry and in order.
#include <gtest/gtest.h>

#include "ServersTestEnv.h"

using namespace srvtest;

namespace {

using TEntries = std::vector<std::string>;

// The entries of the reply addressed to the grid from ".DrawLines" on, "<name>=<value>" each
// (the grid's name left out).
TEntries GridEntries(const std::string& reply, const std::string& grid) {
    // Collects the grid's entries in reply order; nothing is kept until the first ".DrawLines"
    // entry, so properties the reply sets on the grid before it are left out.
    TEntries out;
    // ParseReply yields (target, value) pairs in the order the reply carries them, which the
    // expected lists below depend on.
    for (const auto& [target, value] : g3test::ParseReply(reply)) {
        // rfind with position 0 is a prefix test, and the dot is part of the prefix: for grid
        // "sdgUnlock", "sdgUnlock.ColCount" passes but "sdgUnlockX.ColCount" does not.
        if (target.rfind(grid + ".", 0) != 0) continue;
        // substr keeps the leading dot: target "sdgUnlock.ColCount" with value "5" becomes
        // ".ColCount=5".
        const std::string entry = target.substr(grid.size()) + "=" + value;
        // Only the first kept entry must be ".DrawLines=…"; after it every entry of the grid is
        // kept, and a reply with no ".DrawLines" gives an empty result.
        if (out.empty() && entry.rfind(".DrawLines=", 0) != 0) continue;
        out.push_back(entry);
    }
    return out;
}

// Adds nothing to ServersTest; it only gives these tests their own suite name.
class GridRepliesTest : public ServersTest {};

// For each list the form is initialised, then its grid asks for its columns, and the grid's part
// of that reply must match entry by entry.
TEST_F(GridRepliesTest, ListsTellTheirColumnsInTheirOwnOrder) {
    // The lock list needs the fixture's Database, so the database is made first; both lists are
    // set before any form is initialised, as the form factories registered in Client hand out
    // whatever UsersList and LockList hold at that moment.
    MakeDatabase();
    UsersList = std::make_unique<tool::TUsersDataList>(Session());
    LockList = std::make_unique<tool::TLockDataList>(Session(), Database);
    // One list: the form event raised first, the grid-init handler, the grid's name and the
    // entries its reply must hold, in order.
    struct TCase {
        const char* Form;
        const char* Handler;
        const char* Grid;
        TEntries Expected;
    };
    const TCase cases[] = {
        {"FormServices_Init",
         "DLS_ServiceDataList_OnInitGrid",
         "sdgServicesList",
         {".DrawLines=0",
          ".RowSelect=1",
          ".ColCount=8",
          ".Columns[0].Width=20",
          ".Columns[0].Title.Caption=",
          ".Columns[0].FixedWidth=1",
          ".Columns[0].ColumnType=csImage",
          ".Columns[0].ImageInvert=1",
          ".Columns[0].Alignment=taCenter",
          ".Columns[0].VertAlign=vaCenter",
          ".Columns[1].Width=100",
          ".Columns[1].Title.Caption=Nome da Sessão",
          ".Columns[1].FixedWidth=1",
          ".Columns[2].Width=130",
          ".Columns[2].Title.Caption=Nome do Arquivo",
          ".Columns[2].ShowWhole=1",
          ".Columns[3].Width=200",
          ".Columns[3].Title.Caption=Nome do Serviço",
          ".Columns[3].FixedWidth=1",
          ".Columns[4].Width=85",
          ".Columns[4].Title.Caption=Status",
          ".Columns[4].FixedWidth=1",
          ".Columns[4].Alignment=taCenter",
          ".Columns[5].Width=60",
          ".Columns[5].Title.Caption=Porta CORBA",
          ".Columns[5].FixedWidth=1",
          ".Columns[5].Alignment=taCenter",
          ".Columns[6].Width=60",
          ".Columns[6].Title.Caption=Porta SOAP",
          ".Columns[6].FixedWidth=1",
          ".Columns[6].Alignment=taCenter",
          ".Columns[7].Width=65",
          ".Columns[7].Title.Caption=Conexões",
          ".Columns[7].FixedWidth=1",
          ".Columns[7].Alignment=taCenter",
          "._RedrawSize=",
          ".TitleVisible=1"}},
        // The session id is centred before its width is fixed, and cell hints come before the
        // titles are shown.
        {"FormApplUsers_Init",
         "DLS_UsersDataList_OnInitGrid",
         "sdgApplUsers",
         {".DrawLines=0", ".RowSelect=1", ".ColCount=4", ".Columns[0].Width=110",
          ".Columns[0].Title.Caption=Nome do Formulário", ".Columns[0].FixedWidth=1",
          ".Columns[1].Width=60", ".Columns[1].Title.Caption=Sessão ID",
          ".Columns[1].Alignment=taCenter", ".Columns[1].FixedWidth=1", ".Columns[2].Width=100",
          ".Columns[2].Title.Caption=Informação do usuário", ".Columns[3].Width=50",
          ".Columns[3].Title.Caption=Status", ".Columns[3].FixedWidth=1",
          "._RedrawSize=", ".ShowHint=True", ".TitleVisible=1"}},
        {"FormUnlock_Init",
         "DLS_LockDataList_OnInitGrid",
         "sdgUnlock",
         {".DrawLines=0",
          ".RowSelect=1",
          ".ColCount=5",
          ".Columns[0].Width=140",
          ".Columns[0].Title.Caption=Nome do Formulário",
          ".Columns[0].FixedWidth=1",
          ".Columns[1].Width=60",
          ".Columns[1].Title.Caption=Sessão ID",
          ".Columns[1].Alignment=taCenter",
          ".Columns[1].FixedWidth=1",
          ".Columns[2].Width=100",
          ".Columns[2].Title.Caption=Tabela",
          ".Columns[2].FixedWidth=1",
          ".Columns[3].Width=50",
          ".Columns[3].Title.Caption=Registro",
          ".Columns[3].Alignment=taCenter",
          ".Columns[3].FixedWidth=1",
          ".Columns[4].Width=200",
          ".Columns[4].Title.Caption=Informação do usuário",
          "._RedrawSize=",
          ".TitleVisible=1"}},
    };
    // Vector equality compares order as well as content, so a column property sent earlier or
    // later fails the case.
    for (const TCase& c : cases) {
        // Names the handler in any failure inside this iteration.
        SCOPED_TRACE(c.Handler);
        // The form is initialised before its grid asks, as a client does.
        Fake().Raise(c.Form);
        EXPECT_EQ(GridEntries(Fake().Raise(c.Handler, {{"Table", c.Grid}}), c.Grid), c.Expected);
    }
}

}  // namespace
