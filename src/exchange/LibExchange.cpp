// Per-session state of the exchange pages and the safe unpacking of application archives.
#include "LibExchange.h"

#include <set>
#include <stdexcept>

#include "DLExport.h"
#include "FM3ExportsXml.h"
#include "FM3Folders.h"
#include "LibConst.h"
#include "LibImport.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "g3Serv.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

TExchangeSession::TExchangeSession(g3::TServerUser& session) : Session(session) {}
TExchangeSession::~TExchangeSession() = default;

// Each caption falls back to a built-in text both when no constants are loaded and when the loaded
// text is empty.
std::string TExchangeSession::AllApplicationsCaption() const {
    return Consts && !Consts->AllApplications.empty() ? Consts->AllApplications
                                                      : "Todas as petições";
}

std::string TExchangeSession::DefaultFolderName() const {
    return Consts && !Consts->DefaultFolderName.empty() ? Consts->DefaultFolderName
                                                        : "Pasta Padrão";
}

std::string TExchangeSession::ExportColumnTitles() const {
    return Consts && !Consts->ExportColumnTitles.empty()
               ? Consts->ExportColumnTitles
               : "Última Alteração|Cod. Referência|Descrição|errorSmall.png|warningSmall.png|"
                 "infoSmall.png|Tipo|Attachment.png|Status";
}

std::string TExchangeSession::WorkFolder() const {
    return WorkFolderOf(Options);
}

std::string TExchangeSession::DatabaseFolder() const {
    return DatabaseFolderOf(Options);
}

// Raises std::runtime_error for null options as well as an empty folder, so a caller never gets an
// empty path to empty or write into.
std::string WorkFolderOf(const TUserOptions* options) {
    if (!options || options->WorkFolder.empty())
        throw std::runtime_error("The session has no work folder");
    return options->WorkFolder;
}

std::string DatabaseFolderOf(const TUserOptions* options) {
    if (!options || options->DatabaseFolder.empty())
        throw std::runtime_error("The session has no database folder");
    return options->DatabaseFolder;
}

// Walks up from the destination id through UIDParent, putting each folder's name in front, until a
// parent id of 0: folder 7 named B under folder 5 named A under 0 gives A\B. A missing row ends
// the walk, and seen stops a cycle of parent links. Without a database nothing changes.
void TExchangeSession::UpdateImportFolderName() {
    if (!Db) return;
    std::string path;
    int id = Settings.ImportDestFolderID;
    std::set<int> seen;
    bool found = false;
    while (id != 0 && seen.insert(id).second) {
        auto q = Db->NewQuery();
        q->SetSQLText("SELECT UIDParent, UName FROM EUsers WHERE UID = :UID AND UType = 6");
        q->ParamByName("UID").SetValue(id);
        q->Open();
        if (q->Eof()) break;
        // The id 50003 takes the default folder name only when it is the starting folder and has a
        // row; met higher up the walk, its own UName is used.
        if (!found && id == 50003) {
            path = DefaultFolderName();
            found = true;
            break;
        }
        const std::string name = q->FieldByName("UName").AsString();
        path = path.empty() ? name : name + "\\" + path;
        found = true;
        id = q->FieldByName("UIDParent").AsInteger();
    }
    // The same name is given when that id has no row of its own.
    if (!found && Settings.ImportDestFolderID == 50003) {
        path = DefaultFolderName();
        found = true;
    }
    if (!found) {
        Settings.ImportDestFolderID = -1;
        Settings.ImportDestFolderName.clear();
    } else {
        Settings.ImportDestFolderName = path;
    }
}

// An empty function and a null answer both raise std::logic_error, so handlers can use the
// returned reference without checks.
TExchangeSession& ExchangeOf(const TExchangeOf& of, g3::TServerUser& session) {
    TExchangeSession* x = of ? of(session) : nullptr;
    if (!x) throw std::logic_error("The session holds no exchange state");
    return *x;
}

// A function-local static: one set of caps, made on the first call and shared by every unpack.
TUnpackLimits& TUnpackLimits::Get() {
    static TUnpackLimits limits;
    return limits;
}

std::vector<std::string> UnpackArchive(const std::string& zipFile, const std::string& folder) {
    return u3::UnpackZip(zipFile, folder, TUnpackLimits::Get());
}

void EmptyFolder(const std::string& folder) {
    // An empty name is ignored; otherwise the folder is deleted with its contents and then made
    // again.
    if (folder.empty()) return;
    u3::DeleteDirectory(folder, false);
    u3::ForceDirectories(folder);
}

}  // namespace tool
