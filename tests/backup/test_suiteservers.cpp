// The suite's servers as the backup reads them from the plug-in server registry: running ones
// stopped and started again, a failing restart that does not keep the others down; and the
// backup list's sort and cells.
#include <gmock/gmock.h>

#include "BackupTestEnv.h"
#include "u3Convert.h"

using namespace bktest;
using ::testing::HasSubstr;

TEST_F(BackupPagesTest, RegistryServersAreStoppedAndAFailedRestartSkipsNoOther) {
    const auto alpha = AddServer("Alpha");
    const auto beta = AddServer("Beta");
    AddServer("Gamma");  // stopped: stays stopped
    Client();
    StartAsApplication(alpha);
    StartAsService(beta);
    // The guardian joins the list by its ini beside it.
    const std::string guardian = Root + "/srv/Guardian";
    testsupport::WriteAll(guardian, "");
    u3::WriteIniString(Suite, "Location", "GuardianExeName", guardian);
    u3::WriteIniString(guardian + ".ini", "Location", "ExeName", Root + "/srv/none");

    tool::TStoppedServerList list = tool::SuiteServersFromRegistry();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].RunState, tool::kRunApplication);
    EXPECT_EQ(list[1].RunState, tool::kRunService);
    EXPECT_EQ(list[2].RunState, tool::kRunStopped);
    EXPECT_EQ(list[3].ExePath, Root + "/srv/none");

    tool::TStoppedServerList stopped;
    tool::StopSuiteServers(stopped);
    EXPECT_FALSE(Running(alpha));
    EXPECT_FALSE(Running(beta));
    // Restarted from the last entry to the first: a program that cannot be started comes first
    // and fails; the two servers behind it start all the same, and the failure is raised.
    stopped.push_back({tool::kRunApplication, "", Root + "/srv/missing", 0});
    try {
        tool::StartSuiteServers(stopped);
        ADD_FAILURE() << "a failed restart was not reported";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(Root + "/srv/missing"));
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return Running(alpha) && Running(beta); }));
    EXPECT_NE(u3::GetServiceProcessId(beta.ServiceName), 0u);
}

TEST_F(BackupPagesTest, BackupListSortsAndDrawsItsCells) {
    auto& fake = Pages();
    struct File {
        const char* name;
        int day;
    } files[] = {{"b.prod", 3}, {"A.demo", 1}, {"c.demo", 2}};
    for (const auto& f : files) {
        testsupport::WriteAll(BackupDir + f.name + ".bk", "x");
        const std::string sha = BackupDir + f.name + ".sha1";
        testsupport::WriteAll(sha, "y");
        const std::int64_t when =
            u3::DateTimeToUnix(u3::EncodeDateTime(2026, 12, f.day, 9, 0, 0, 0));
        std::filesystem::last_write_time(sha, std::filesystem::file_time_type::clock::from_sys(
                                                  std::chrono::system_clock::from_time_t(when)));
    }
    fake.Raise("FormBackup_Init");
    fake.Raise("DLS_BackupGridList_OnInitGrid", {{"Table", "sdgBackupList"}});
    EXPECT_EQ(fake.Properties["sdgBackupList.Columns[1].Title.Caption"], "Nome do Arquivo");
    fake.Raise("FormBackup_spbRefresh_OnClick");
    ASSERT_EQ(Backups->Count(), 3);
    auto names = [&] {
        std::string s;
        for (int i = 0; i < Backups->Count(); ++i)
            s += u3::ExtractFileName(Backups->Item(i)->FileName) + " ";
        return s;
    };
    const std::pair<std::pair<int, char>, const char*> sorts[] = {
        {{1, 'A'}, "A.demo.bk b.prod.bk c.demo.bk "},
        {{1, 'D'}, "c.demo.bk b.prod.bk A.demo.bk "},
        {{2, 'D'}, "b.prod.bk c.demo.bk A.demo.bk "},
        {{9, 'A'}, "b.prod.bk c.demo.bk A.demo.bk "}};
    for (const auto& [how, order] : sorts) {
        fake.Raise("DLS_BackupGridList_OnSort",
                   {{"Col", std::to_string(how.first)}, {"SortType", std::string(1, how.second)}});
        EXPECT_EQ(names(), order) << how.first << how.second;
        EXPECT_EQ(fake.Properties.count("sdgBackupList._ReDrawSize"), 1u);
    }
    // By kind: the two demo backups (in no defined order between themselves) before the other.
    fake.Raise("DLS_BackupGridList_OnSort", {{"Col", "0"}, {"SortType", "A"}});
    EXPECT_EQ(Backups->Item(2)->Kind, 'P');
    fake.Raise("DLS_BackupGridList_OnGetData", {{"BeginRow", "0"}, {"Count", "1"}, {"Col", "3"}});
    const std::string page = fake.Properties["BackupGridList.TempData"];
    EXPECT_EQ(u3::GetField(u3::GetField(page, 0, ">|<"), 0, "^^"), "Demo");
    EXPECT_THAT(page, HasSubstr(".12.2026 09:00:00"));
}
