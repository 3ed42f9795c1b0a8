// Every statement the tool runs against the forms database prepares on a fresh schema.
#include <gtest/gtest.h>

#include "DbTestUtil.h"
#include "d3Database.h"

using namespace d3;

namespace {

// Statements that run with single-line text against a new schema, with parameters filled by
// FillParams and everything rolled back. The literal user, folder and form numbers must match what
// a fresh schema defines.
const char* const kStatements[] = {
    "SELECT * FROM EUsers WHERE (UTYPE = 4) AND (UDISABLED <> 1) AND UID IN (SELECT UID FROM "
    "UInherit WHERE UIDP = 30000)",
    "SELECT UName, UIDParent FROM EUsers WHERE UID = :UID",
    "SELECT Count(*)  FROM PatAppl p, Forms f  WHERE f.ApplSeqNo = p.ApplSeqNo AND    f.FolderID "
    "<> 50001 AND    NOT "
    "(p.FormAppl*100 + f.FormTyp IN (0)) AND    p.AppStatus IN ('F', 'R', 'C', 'S') ",
    "SELECT * FROM lockinfo",
    "DELETE FROM lockinfo WHERE id_lockinfo = :ID AND li_name = :NAME",
    " SELECT TRIM(COALESCE(users.ufirstname, '') || ' ' || COALESCE(users.ulastname, '')) "
    "as username, jn.jndate, jn.jntype, "
    "jn.jndescription  FROM "
    "JOURNAL jn  LEFT JOIN EUSERS users ON users.uid = jn.uid  WHERE ID_LOCALIZE = :ID_LOCALIZE ",
    "SELECT UID, UIDParent, UName FROM EUsers WHERE (UType = 6) AND (UID>50010 OR UID<50000) AND "
    "(UID IN (SELECT UID "
    "FROM UPerm WHERE UID_OBJ = 209 AND UID_OWNER = 7) OR UID IN (SELECT DISTINCT ui.UID FROM "
    "uinherit ui JOIN "
    "u_p_groups_parent(7) folders ON folders.id_parent = ui.uidp)) ORDER BY UIDPARENT, UName",
    "SELECT LicNo, InstTimeStmp, ApplSeqNo, RefNo, AppStatus, FormAppl FROM PatAppl WHERE "
    "ApplSeqNo=1",
    "INSERT INTO PatAppl(LicNo, InstTimeStmp, ApplSeqNo, RefNo, AppStatus, FormAppl) "
    "VALUES(:LicNo, :InstTimeStmp, "
    ":ApplSeqNo, :RefNo, :AppStatus, :FormAppl)",
    "SELECT FormID, ApplSeqNo, FormTyp, UID, PersNamLegal, PersNamQual, Sender, ApplRecNo, "
    "CodePage, FilLang, "
    "LastSaved, FolderID, FormValid, RedValidCount, YellowValidCount, GreenValidCount, "
    "AttachCount, Description, "
    "CryptoHex FROM Forms WHERE FormID=1",
    "INSERT INTO Forms(FormID, ApplSeqNo, FormTyp, UID, PersNamLegal, PersNamQual, Sender, "
    "ApplRecNo, CodePage,  "
    "FilLang, LastSaved, FolderID, FormValid, RedValidCount, YellowValidCount, GreenValidCount, "
    "Attachcount, "
    "Description) VALUES(:FormID, :ApplSeqNo, :FormTyp, :UID, :PersNamLegal, :PersNamQual, "
    ":Sender, :ApplRecNo, "
    ":CodePage,  :FilLang, :LastSaved, :FolderID, :FormValid, :RedValidCount, :YellowValidCount, "
    ":GreenValidCount, "
    ":AttachCount, :Description)",
    "SELECT p.FormAppl, f.FormTyp FROM PatAppl p, Forms f WHERE (f.ApplSeqNo=p.ApplSeqNo) AND "
    "(FormID=:FormID)",
    "SELECT p.AppStatus FROM PatAppl p JOIN Forms f ON f.ApplSeqNo=p.ApplSeqNo WHERE "
    "(FormID=:FormID)",
    "SELECT p.AppStatus, f.AttachCount, p.RefNo, p.FormAppl,  f.FilLang, f.PersNamLegal, "
    "f.FormTyp, f.LastSaved  FROM "
    "PatAppl p, Forms f WHERE (f.ApplSeqNo=p.ApplSeqNo) AND (FormID=:FormID)",
    "SELECT f.*, p.LicNo, p.RefNo, p.FormAppl, p.ApplSeqNo, p.AppStatus, e.UName FROM PatAppl p, "
    "Forms f, EUsers e "
    "WHERE f.ApplSeqNo=p.ApplSeqNo AND f.UID=e.UID AND    (f.FolderID IN (SELECT UID FROM UPerm "
    "WHERE UID_OBJ = 209 "
    "AND UID_OWNER = 7) OR f.FolderID IN (SELECT DISTINCT ui.UID FROM uinherit ui JOIN "
    "u_p_groups_parent(7) folders "
    "ON folders.id_parent = ui.uidp) OR (f.FolderID = 50003) OR (f.FolderID = 50000)) AND (NOT "
    "p.AppStatus IN ('B', "
    "'A', '0')) AND (p.FormAppl*100 + f.FormTyp IN (301)) AND ((f.LASTSAVED >= :D1) AND "
    "(f.LASTSAVED <= :D2) ) "
    "ORDER BY LastSaved DESC, RefNo",
};

// The database layer's own statements and the other variants the pages build, in an order in
// which every insert finds the rows it refers to; the deletions come last.
const char* const kOrderedStatements[] = {
    "SELECT UDISABLED FROM EUSERS WHERE UID = 0 ",
    "SELECT UADMIN FROM EUSERS WHERE UID = 0 ",
    "SELECT GEN_ID(GEN_Forms,1) FROM rdb$database",
    "SELECT GEN_ID(GEN_PatAppl,1) FROM rdb$database",
    // Archive reader: its select and the two statements of its insert script.
    "SELECT PatAppl.LicNo, PatAppl.InstTimeStmp, PatAppl.ApplSeqNo, \nPatAppl.RefNo, "
    "PatAppl.ApplSubDate, "
    "PatAppl.AppKeyWrd, \nPatAppl.AppRoute, PatAppl.AppDir, PatAppl.AppStatus, "
    "PatAppl.AppStatusInt, \nForms.FormID, "
    "Forms.UID, Forms.FormTyp, PatAppl.FormAppl, \nForms.PersNamLegal, Forms.PersNamQual, "
    "Forms.ApplRecNo, "
    "\nForms.CodePage, Forms.FilLang, Forms.FolderID, Forms.RedValidCount, \nForms.LastSaved, "
    "Forms.Retry, "
    "Forms.Sender \nFROM PatAppl, Forms \nWHERE (Forms.ApplSeqNo = PatAppl.ApplSeqNo)",
    "INSERT INTO PatAppl (LicNo, InstTimeStmp, ApplSeqNo, \nRefNo, ApplSubDate, AppKeyWrd, "
    "\nAppRoute, AppDir, "
    "AppStatus, FormAppl) \nVALUES (:LicNo, :InstTimeStmp, :ApplSeqNo, \n:RefNo, :ApplSubDate, "
    ":AppKeyWrd, "
    "\n:AppRoute, :AppDir, :AppStatus, :FormAppl) ;",
    "INSERT INTO Forms (ApplSeqNo, \nFormID, UID, FormTyp,\nPersNamLegal, PersNamQual, ApplRecNo, "
    "\nCodePage, "
    "FilLang, LastSaved, \nFolderID, RedValidCount, Retry, Sender) \nVALUES (:ApplSeqNo, "
    "\n:FormID, :UID, "
    ":FormTyp, \n:PersNamLegal, :PersNamQual, :ApplRecNo, \n:CodePage, :FilLang, :LastSaved, "
    "\n:FolderID, "
    ":RedValidCount, :Retry, :Sender) ",
    // File store.
    "SELECT MAX(FileID) FROM Directory WHERE FormID =:FormID",
    "INSERT INTO Directory (FormID, FileID, FileName, FileDate, FileSize, FileCountCluster, "
    "FileType) "
    "values(:FormID, :FileID, :FileName, :FileDate, :FileSize, :FileCountCluster, :FileType)",
    "INSERT INTO FAT (FormID, FileID, ClusterNo, "
    "ClusterData)VALUES(:FormID,:FileID,:ClusterNo,:ClusterData)",
    "SELECT FileName, FileSize FROM Directory WHERE FormID =:FormID AND FileID =:FileID",
    "SELECT ClusterData, ClusterNo from FAT where FormID =:FormID AND FileID =:FileID ORDER BY "
    "ClusterNo",
    "SELECT FileID FROM Directory WHERE FormID =:FormID",
    // Archive writer.
    "DELETE FROM Backup",
    "INSERT INTO Backup (FormId) VALUES (1)",
    "SELECT PatAppl.*, Forms.* \nFROM Forms, Backup, PatAppl \nWHERE (Forms.FormID = "
    "Backup.FormId) AND "
    "\n(Forms.ApplSeqNo = PatAppl.ApplSeqNo)",
    "SELECT Directory.* FROM Backup, Directory \nWHERE (Directory.FormID = Backup.FormId) ",
    "SELECT FAT.* FROM Backup, FAT \nWHERE (FAT.FormID = Backup.FormId) ",
    "SELECT * FROM DIRECTORY ",
    "SELECT * FROM FAT ",
    // Table catalogue.
    " SELECT tn.id_tablename, tn.id_localize, qs.tnlargename as tnname,   tn.tnsmallname as "
    "tnprgname, "
    "tn.tnsmallname as tncode,   tn.tntype, qs.tnmaintenance, qs.tnintegercode, qs.tnmultilang, "
    "qs.tnedit, "
    "qs.id_fq,   tn.id_relatname, tn.tnsmallname, qs.tnlargename, qs.tnviewdata, qs.dateb, "
    "qs.datee  FROM "
    "tablename3 tn  JOIN querystatement qs ON qs.id_tablename = tn.id_tablename  WHERE (qs.dateb "
    "<= :workdate "
    "AND qs.datee > :work_date) AND tn.id_tablename <> -1  ORDER BY tn.id_tablename",
    "SELECT q.id_fq, q.id_tablename, q.fqselect,  q.fqupdate, q.fqinsert, q.fqdelete, q.dateb, "
    "q.datee  FROM "
    "querystatement q  WHERE q.dateb <= :workdate AND q.datee > :workdate AND q.id_fq <> -1  ORDER "
    "BY "
    "q.id_tablename ",
    // Export grid: without folder rights, one status, each sort column, and date bounds as texts
    // in the short date formats the options allow.
    "SELECT Count(*) FROM PatAppl p, Forms f, EUsers e WHERE f.ApplSeqNo=p.ApplSeqNo AND "
    "f.UID=e.UID AND "
    "f.FolderID <> 50001 AND p.AppStatus = 'T' AND (p.FormAppl*100 + f.FormTyp IN (301, 402)) ",
    "SELECT f.*, p.LicNo, p.RefNo, p.FormAppl, p.ApplSeqNo, p.AppStatus, e.UName FROM PatAppl p, "
    "Forms f, EUsers e "
    "WHERE f.ApplSeqNo=p.ApplSeqNo AND f.UID=e.UID AND f.FolderID <> 50001 AND (NOT p.AppStatus IN "
    "('B', 'A', "
    "'0')) AND (p.FormAppl*100 + f.FormTyp IN (0))  ORDER BY AttachCount DESC, RefNo",
    "SELECT f.*, p.LicNo, p.RefNo, p.FormAppl, p.ApplSeqNo, p.AppStatus, e.UName FROM PatAppl p, "
    "Forms f, EUsers e "
    "WHERE f.ApplSeqNo=p.ApplSeqNo AND f.UID=e.UID AND f.FolderID <> 50001 AND p.AppStatus = 'F' "
    "AND "
    "(p.FormAppl*100 + f.FormTyp IN (0))  ORDER BY RefNo ASC, RefNo",
    "SELECT Count(*) FROM PatAppl p, Forms f, EUsers e WHERE f.ApplSeqNo=p.ApplSeqNo AND "
    "f.UID=e.UID AND "
    "((f.LASTSAVED >= '01.02.2024') AND (f.LASTSAVED <= '02.02.2024') )",
    "SELECT Count(*) FROM PatAppl p, Forms f, EUsers e WHERE f.ApplSeqNo=p.ApplSeqNo AND "
    "f.UID=e.UID AND "
    "((f.LASTSAVED >= '02/01/2024') AND (f.LASTSAVED <= '02/02/2024') )",
    "SELECT Count(*) FROM PatAppl p, Forms f, EUsers e WHERE f.ApplSeqNo=p.ApplSeqNo AND "
    "f.UID=e.UID AND "
    "((f.LASTSAVED >= '2024-02-01') AND (f.LASTSAVED <= '2024-02-02') )",
    // Filed applications of procedures that are not installed.
    "SELECT Count(*)  FROM PatAppl p, Forms f  WHERE f.ApplSeqNo = p.ApplSeqNo AND    f.FolderID "
    "<> 50001 AND    "
    "NOT (p.FormAppl*100 + f.FormTyp IN (301, 402)) AND    p.AppStatus IN ('F', 'R', 'C', 'S') ",
    // Journal of all servers, folder tree without rights, record locks by literal values.
    " SELECT TRIM(COALESCE(users.ufirstname, '') || ' ' || COALESCE(users.ulastname, '')) "
    "as username, jn.jndate, jn.jntype, "
    "jn.jndescription  "
    "FROM JOURNAL jn  LEFT JOIN EUSERS users ON users.uid = jn.uid ",
    "SELECT UID, UIDParent, UName FROM EUsers WHERE (UType = 6) AND (UID>50010 OR UID<50000) ORDER "
    "BY UIDPARENT, "
    "UName",
    "DELETE FROM lockinfo WHERE id_lockinfo = 17 AND li_name = 'FORMS'",
    // Deletions of one form and of the marked forms.
    " SELECT F1.ApplSeqNo, Count(F1.FormID) FROM Forms F1 \n JOIN Forms F2 ON F2.ApplSeqNo = "
    "F1.ApplSeqNo \n WHERE "
    "F2.FormID = :FormID\n GROUP BY F1.ApplSeqNo ",
    "Select PatAppl.ApplSeqNo FROM Backup,Forms,PatAppl \nWHERE (Forms.FormID = Backup.FormId) AND "
    "\n(Forms.ApplSeqNo = PatAppl.ApplSeqNo)",
    "Delete FROM FAT WHERE FormID in (SELECT FormId FROM Backup)",
    "Delete FROM Directory WHERE FormID in (SELECT FormId FROM Backup)",
    "Delete FROM Forms WHERE FormID in (SELECT FormId FROM Backup)",
    "Delete FROM PatAppl WHERE ApplSeqNo = :ApplSeqNo AND NOT EXISTS (SELECT 1 FROM Forms WHERE "
    "Forms.ApplSeqNo = "
    "PatAppl.ApplSeqNo)",
    "Delete FROM FAT WHERE FormID=:FormID",
    "Delete FROM Directory WHERE FormID=:FormID",
    "Delete FROM Forms WHERE FormID=:FormID",
    "DELETE FROM PatAppl WHERE ApplSeqNo=:ApplSeqNo",
    // Emptying with every part kept, then with none.
    "DELETE FROM PATAPPL WHERE APPSTATUS IS NULL",
    "DELETE FROM PATAPPL WHERE NOT (APPSTATUS IN ('A', 'B', 'F', 'S', 'R', 'T'))",
    "DELETE FROM CONTACT",
    "DELETE FROM PATAPPL WHERE NOT (APPSTATUS IN ('A', 'B'))",
    "DELETE FROM EUSERS WHERE UID > 50011",
};

// Keys 1, texts "1", dates of a fixed day, a blob of one byte.
void FillParams(TCustomLocalQuery& q) {
    // Every parameter gets a value, so no statement fails for an unbound parameter.
    for (TParam& p : q.Params()) {
        // Upper-cased so that mixed-case names such as FormID or LastSaved match the tests below.
        std::string n = UpperAscii(p.Name);
        // A name is treated as a date by substring: LASTSAVED, INSTTIMESTMP, APPLSUBDATE,
        // FILEDATE, WORKDATE and WORK_DATE all match, and so do D1 and D2 exactly.
        bool date = n.find("DATE") != std::string::npos || n.find("SAVED") != std::string::npos ||
                    n.find("STMP") != std::string::npos || n == "D1" || n == "D2";
        // The FAT cluster column gets a one-byte text value.
        if (n == "CLUSTERDATA")
            p.SetValue(Value(std::string("x")));
        else if (date)
            p.SetValue(Value(DateTimeValue{EncodeDateDays(2024, 1, 1)}));
        else
            p.SetValue(Value(1));
    }
}

TEST(SchemaStatementsTest, TheDatabaseLayersStatementsAndVariantsRunInOrder) {
    // A new temporary database with the full schema and its seed rows.
    d3test::TempDb tdb;
    TLocalDataSet db;
    db.DatabaseName = tdb.Path();
    ASSERT_TRUE(db.Connect());
    // One transaction for the whole sequence, so each statement sees the rows the earlier ones
    // inserted; the rollback at the end discards them.
    db.StartTransaction();
    for (const char* sql : kOrderedStatements) {
        auto q = db.NewQuery();
        // Splits the text at each '\n' and passes it as lines, so multi-line statements go through
        // SetSQL. "A\nB" gives lines "A" and "B"; text after the last newline is kept, and text
        // without a newline gives one line.
        std::vector<std::string> lines;
        std::string text = sql;
        for (size_t p = 0;;) {
            size_t nl = text.find('\n', p);
            lines.push_back(text.substr(p, nl == std::string::npos ? std::string::npos : nl - p));
            if (nl == std::string::npos) break;
            p = nl + 1;
        }
        q->SetSQL(lines);
        FillParams(*q);
        // Non-fatal, so every failing statement is reported with its text, not just the first.
        EXPECT_NO_THROW(q->ExecSQL()) << sql;
    }
    db.Rollback();
}

TEST(SchemaStatementsTest, DefaultFolderAndRemovedGroupsLeaveNoMappings) {
    d3test::TempDb tdb;
    TLocalDataSet db;
    db.DatabaseName = tdb.Path();
    ASSERT_TRUE(db.Connect());
    // Runs a one-value query and returns its first column as text, for example a COUNT as "0".
    auto one = [&](const std::string& sql) {
        auto q = db.NewQuery();
        q->SetSQLText(sql);
        q->Open();
        return q->Fields(0).AsString();
    };
    // The default folder carries the default folder name of the settings.
    EXPECT_EQ(one("SELECT UName FROM EUsers WHERE UID = 50003"), "Pasta Padr\xC3\xA3o");
    // Group 60000 and folder 60001 lie above 50011, so the deletion below removes them.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO EUSERS (UID, UNAME, UTYPE) VALUES (60000, 'Group', 3)"));
    ASSERT_TRUE(db.ExecSQL(
        "INSERT INTO EUSERS (UID, UNAME, UTYPE, UIDPARENT) VALUES (60001, 'Folder', 6, 0)"));
    // User 10001 joins group 60000, and the group owns a permission on the folder.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO UINHERIT (UID, UIDP) VALUES (10001, 60000)"));
    ASSERT_TRUE(
        db.ExecSQL("INSERT INTO UPERM (UID, UID_OBJ, UID_OWNER) VALUES (60001, 209, 60000)"));
    // Emptying without keeping the users removes their memberships and permissions too.
    ASSERT_TRUE(db.ExecSQL("DELETE FROM EUSERS WHERE UID > 50011"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM UINHERIT WHERE UIDP = 60000"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM UPERM"), "0");
    // User 10001 keeps exactly one membership, so only rows that point at removed users disappear.
    EXPECT_EQ(one("SELECT COUNT(*) FROM UINHERIT WHERE UID = 10001"), "1");
}

TEST(SchemaStatementsTest, EveryStatementOfTheToolRuns) {
    d3test::TempDb tdb;
    TLocalDataSet db;
    db.DatabaseName = tdb.Path();
    ASSERT_TRUE(db.Connect());
    db.StartTransaction();
    // Each statement is set as single-line text and run inside a transaction that is rolled back
    // at the end.
    for (const char* sql : kStatements) {
        auto q = db.NewQuery();
        q->SetSQLText(sql);
        FillParams(*q);
        EXPECT_NO_THROW(q->ExecSQL()) << sql;
    }
    db.Rollback();
}

}  // namespace
