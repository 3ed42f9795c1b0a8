// The backup list of the backup page.
#include "LibBackupList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "GridColumns.h"
#include "LibDBFiles_p.h"
#include "LibGridSort.h"
#include "LibOptions.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

using dbfiles::ExtensionOf;
using dbfiles::WithoutExtension;

namespace {

// A file of a backup set as the list takes it: a plain file under its own name (a link put there
// by another account is no backup, and its target's date is not shown).
bool PlainFile(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InnerExtension(const std::string& backupFile) {
    return ExtensionOf(WithoutExtension(backupFile));
}

char BackupKindOf(const std::string& backupFile) {
    const std::string inner = InnerExtension(backupFile);
    if (u3::SameText(inner, ".demo")) return 'D';
    if (u3::SameText(inner, ".prod")) return 'P';
    return '_';
}

std::string ShortDateTimeText(double dateTime) {
    return u3::FormatDateTime(
        u3::LowerCase(DateFormatSettings::Get().ShortDateFormat) + " hh:nn:ss", dateTime);
}

TBackupDataList::TBackupDataList(g3::TServerUser& session, const std::string& directory)
    : TDGDataListServer(session) {
    SetDirectory(directory);
}

void TBackupDataList::SetDirectory(const std::string& directory) {
    FDirectory = directory.empty() ? std::string() : u3::IncludeSlash(g3::NativePath(directory));
}

TBackupInfo* TBackupDataList::Item(std::int32_t row) const {
    if (row < 0 || row >= static_cast<std::int32_t>(FList.size())) return nullptr;
    return FList[static_cast<std::size_t>(row)].get();
}

void TBackupDataList::ListBackups() {
    // The folder is read beside the calling thread (it may be a slow drive), which runs the wait
    // pulse meanwhile; the list the grid shows changes only once it has been read.
    TBackupList list;
    u3::WhilePulsing([this, &list] {
        if (!FDirectory.empty()) {
            for (const char* mask : {"*.demo.sha1", "*.prod.sha1"}) {
                std::vector<std::string> found;
                if (DIR* d = ::opendir(FDirectory.c_str())) {
                    while (dirent* e = ::readdir(d)) {
                        const std::string name = e->d_name;
                        struct stat st {};
                        if (u3::MatchesMask(name, mask) && PlainFile(FDirectory + name, st))
                            found.push_back(name);
                    }
                    ::closedir(d);
                }
                std::sort(found.begin(), found.end());
                for (const std::string& name : found) {
                    const std::string backup = FDirectory + WithoutExtension(name) + ".bk";
                    struct stat st {};
                    if (!PlainFile(backup, st) || !PlainFile(FDirectory + name, st)) continue;
                    auto info = std::make_unique<TBackupInfo>();
                    info->FileName = backup;
                    info->Date = u3::LocalTimeToDateTime(
                        st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
                    info->Kind = BackupKindOf(backup);
                    list.push_back(std::move(info));
                }
            }
        }
    });
    FList = std::move(list);
    const bool empty = FList.empty();
    SetEmptyGrid(empty);
    Session().SetOutput(Table() + "._RowCount", empty ? 1 : Count());
}

namespace {
using R = TBackupInfo;
const TGridColumn<TRecordOrder<R>> kBackupColumns[] = {
    // The kind and the date take the width of their widest value in the grid's font (the kind
    // in the session's language, "Demonstração").
    {100, "Tipo", {gpFixedWidth, gpCentred, gpShowWhole}, ByLetter<R, &R::Kind>},
    {200, "Nome do Arquivo", {gpShowWhole}, ByText<R, &R::FileName>},
    {120, "Data do Arquivo", {gpFixedWidth, gpShowWhole}, ByDay<R, &R::Date>},
};
}  // namespace

void TBackupDataList::InitGrid() {
    TDGDataListServer::InitGrid();
    ApplyRecordGrid(Session(), Table(), kBackupColumns);
}

void TBackupDataList::DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                               int& backgroundColor, std::string& text) {
    TDGDataListServer::DrawCell(column, row, span, fontColor, backgroundColor, text);
    const TBackupInfo* info = Item(row);
    if (!info) return;
    switch (column) {
        case 0:
            text = info->Kind == 'D'   ? Session().DictionaryWord("DemoWord", "Demo")
                   : info->Kind == 'P' ? Session().DictionaryWord("ProductionWord", "Production")
                                       : std::string();
            break;
        case 1:
            text = info->FileName;
            break;
        case 2:
            text = ShortDateTimeText(info->Date);
            break;
        default:
            break;
    }
}

bool TBackupDataList::Sort(std::int32_t column, char direction) {
    bool result = TDGDataListServer::Sort(column, direction);
    // The grid is redrawn also when a comparison gave up part-way.
    struct TRedraw {
        TBackupDataList& List;
        ~TRedraw() {
            List.RefreshData(0, -1);
            List.Session().SetOutput(List.Table() + "._ReDrawSize", "");
        }
    } redraw{*this};
    if (SortByColumn(FList, kBackupColumns, column, direction)) result = true;
    return result;
}

}  // namespace tool
