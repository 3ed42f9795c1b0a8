// Every statement the tool runs against the forms database prepares on a fresh schema.
#include <gtest/gtest.h>

#include "DbTestUtil.h"
#include "d3Database.h"

using namespace d3;

namespace {

// Each statement must prepare and execute on a fresh schema without throwing. The test loop binds
// parameters by name only, so a new statement's parameter names decide whether it gets a date or
// the integer 1.
const char* const kStatements[] = {
    "SELECT * FROM EUsers WHERE (UTYPE = 4) AND (UDISABLED <> 1) AND UID IN (SELECT UID FROM UInherit WHERE UIDP = 30000)",
    "SELECT UName, UIDParent FROM EUsers WHERE UID = :UID",
    "SELECT Count(*)  FROM PatAppl p, Forms f  WHERE f.ApplSeqNo = p.ApplSeqNo AND    f.FolderID <> 50001 AND    NOT "
    "(p.FormAppl*100 + f.FormTyp IN (0)) AND    p.AppStatus IN ('F', 'R', 'C', 'S') ",
    "SELECT * FROM lockinfo",
    "DELETE FROM lockinfo WHERE id_lockinfo = :ID AND li_name = :NAME",
    " SELECT users.ufirstname || '  ' || users.ulastname as username, jn.jndate, jn.jntype, jn.jndescription  FROM "
    "JOURNAL jn  LEFT JOIN EUSERS users ON users.uid = jn.uid  WHERE ID_LOCALIZE = :ID_LOCALIZE ",
    "SELECT UID, UIDParent, UName FROM EUsers WHERE (UType = 6) AND (UID>50010 OR UID<50000) AND (UID IN (SELECT UID "
    "FROM UPerm WHERE UID_OBJ = 209 AND UID_OWNER = 7) OR UID IN (SELECT DISTINCT ui.UID FROM uinherit ui JOIN "
    "u_p_groups_parent(7) folders ON folders.id_parent = ui.uidp)) ORDER BY UIDPARENT, UName",
    "SELECT LicNo, InstTimeStmp, ApplSeqNo, RefNo, AppStatus, FormAppl FROM PatAppl WHERE ApplSeqNo=1",
    "INSERT INTO PatAppl(LicNo, InstTimeStmp, ApplSeqNo, RefNo, AppStatus, FormAppl) VALUES(:LicNo, :InstTimeStmp, "
    ":ApplSeqNo, :RefNo, :AppStatus, :FormAppl)",
    "SELECT FormID, ApplSeqNo, FormTyp, UID, PersNamLegal, PersNamQual, Sender, ApplRecNo, CodePage, FilLang, "
    "LastSaved, FolderID, FormValid, RedValidCount, YellowValidCount, GreenValidCount, AttachCount, Description, "
    "CryptoHex FROM Forms WHERE FormID=1",
    "INSERT INTO Forms(FormID, ApplSeqNo, FormTyp, UID, PersNamLegal, PersNamQual, Sender, ApplRecNo, CodePage,  "
    "FilLang, LastSaved, FolderID, FormValid, RedValidCount, YellowValidCount, GreenValidCount, Attachcount, "
    "Description) VALUES(:FormID, :ApplSeqNo, :FormTyp, :UID, :PersNamLegal, :PersNamQual, :Sender, :ApplRecNo, "
    ":CodePage,  :FilLang, :LastSaved, :FolderID, :FormValid, :RedValidCount, :YellowValidCount, :GreenValidCount, "
    ":AttachCount, :Description)",
    "SELECT p.FormAppl, f.FormTyp FROM PatAppl p, Forms f WHERE (f.ApplSeqNo=p.ApplSeqNo) AND (FormID=:FormID)",
    "SELECT p.AppStatus FROM PatAppl p JOIN Forms f ON f.ApplSeqNo=p.ApplSeqNo WHERE (FormID=:FormID)",
    "SELECT p.AppStatus, f.AttachCount, p.RefNo, p.FormAppl,  f.FilLang, f.PersNamLegal, f.FormTyp, f.LastSaved  FROM "
    "PatAppl p, Forms f WHERE (f.ApplSeqNo=p.ApplSeqNo) AND (FormID=:FormID)",
    "SELECT f.*, p.LicNo, p.RefNo, p.FormAppl, p.ApplSeqNo, p.AppStatus, e.UName FROM PatAppl p, Forms f, EUsers e "
    "WHERE f.ApplSeqNo=p.ApplSeqNo AND f.UID=e.UID AND    (f.FolderID IN (SELECT UID FROM UPerm WHERE UID_OBJ = 209 "
    "AND UID_OWNER = 7) OR f.FolderID IN (SELECT DISTINCT ui.UID FROM uinherit ui JOIN u_p_groups_parent(7) folders "
    "ON folders.id_parent = ui.uidp) OR (f.FolderID = 50003) OR (f.FolderID = 50000)) AND (NOT p.AppStatus IN ('B', "
    "'A', '0')) AND (p.FormAppl*100 + f.FormTyp IN (301)) AND ((f.LASTSAVED >= :D1) AND (f.LASTSAVED <= :D2) ) "
    "ORDER BY LastSaved DESC, RefNo",
};

TEST(SchemaStatementsTest, EveryStatementOfTheToolRuns) {
  d3test::TempDb tdb;
  TLocalDataSet db;
  db.DatabaseName = tdb.Path();
  ASSERT_TRUE(db.Connect());
  // One transaction covers every statement, so the rollback at the end discards the inserts and
  // the delete. Later statements in the list run inside that same transaction.
  db.StartTransaction();
  for (const char* sql : kStatements) {
    auto q = db.NewQuery();
    q->SetSQLText(sql);
    // Keys 1, texts "1", dates of today: enough for every insert to pass its checks.
    for (TParam& p : q->Params()) {
      // Names are matched upper-cased, so ":LastSaved" and ":LASTSAVED" both count as dates.
      std::string n = UpperAscii(p.Name);
      // Worked example: InstTimeStmp becomes INSTTIMESTMP and matches STMP, and LastSaved matches
      // SAVED. D1 and D2 match exactly. FormID, ApplSeqNo, RefNo, AppStatus and ID_LOCALIZE match
      // none of these and get 1.
      bool date = n.find("DATE") != std::string::npos || n.find("SAVED") != std::string::npos ||
                  n.find("STMP") != std::string::npos || n == "D1" || n == "D2";
      // The date is a fixed day from EncodeDateDays, not the current one, so the bound values do
      // not depend on the clock.
      p.SetValue(date ? Value(DateTimeValue{EncodeDateDays(2024, 1, 1)}) : Value(1));
    }
    // The statement text goes into the failure message so the failing statement is named. EXPECT
    // lets the loop go on, so every failing statement is reported in one run.
    EXPECT_NO_THROW(q->ExecSQL()) << sql;
  }
  // The rollback runs before db and then tdb are destroyed, leaving the database file unchanged
  // when its folder is removed.
  db.Rollback();
}

}  // namespace
