// Per-session state of the exchange pages and the safe unpacking of application archives.
#include "LibExchange.h"

#include <set>
#include <stdexcept>

#include "DLExport.h"
#include "FM3ExportsXml.h"
#include "FM3Folders.h"
#include "FrmLiveUpdate.h"
#include "LibConst.h"
#include "LibImport.h"
#include "LibOptions.h"
#include "d3Database.h"
#include "g3Serv.h"
#include "u3Utils.h"
#include "u3Zip.h"

namespace tool {

// Holds a reference to the server session, so that session has to outlive this exchange state.
TExchangeSession::TExchangeSession(g3::TServerUser& session) : Session(session) {}
TExchangeSession::~TExchangeSession() = default;

// When Consts is absent or its text is empty, the built-in caption is used instead. The same
// fallback applies to the next two captions.
std::string TExchangeSession::AllApplicationsCaption() const {
    return Consts && !Consts->AllApplications.empty() ? Consts->AllApplications
                                                      : "Todas as petições";
}

std::string TExchangeSession::DefaultFolderName() const {
    return Consts && !Consts->DefaultFolderName.empty() ? Consts->DefaultFolderName
                                                        : "Pasta Padrão";
}

// The fallback is one '|'-separated list, one entry per grid column, and some entries are image
// names rather than words.
std::string TExchangeSession::ExportColumnTitles() const {
    return Consts && !Consts->ExportColumnTitles.empty()
               ? Consts->ExportColumnTitles
               : "Última Alteração|Cod. Referência|Descrição|errorSmall.png|warningSmall.png|"
                 "infoSmall.png|Tipo|Attachment.png|Status";
}

// An unset folder raises an error instead of returning empty text, so no caller builds a path on
// an empty folder.
std::string TExchangeSession::WorkFolder() const {
    if (!Options || Options->WorkFolder.empty())
        throw std::runtime_error("The session has no work folder");
    return Options->WorkFolder;
}

std::string TExchangeSession::DatabaseFolder() const {
    if (!Options || Options->DatabaseFolder.empty())
        throw std::runtime_error("The session has no database folder");
    return Options->DatabaseFolder;
}

// Walks up the folder chain from ImportDestFolderID through UIDParent and puts each UName in
// front, so folder 12 "B" with parent 7 "A" and parent 0 gives "A\B". The seen set stops a loop in
// the chain. A missing row ends the walk and keeps the names found so far. With no Db, nothing
// changes.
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
        // The default folder's name comes only from the starting id. found is still false only on
        // the first pass, so an id of 50003 met higher up the chain is named by its UName.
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
    // The starting id 50003 also gets the default name when its row is missing.
    if (!found && Settings.ImportDestFolderID == 50003) {
        path = DefaultFolderName();
        found = true;
    }
    // When no row at all was found, the setting is reset to -1 and an empty name.
    if (!found) {
        Settings.ImportDestFolderID = -1;
        Settings.ImportDestFolderName.clear();
    } else {
        Settings.ImportDestFolderName = path;
    }
}

// An empty accessor, or one that returns null for this session, raises logic_error.
TExchangeSession& ExchangeOf(const TExchangeOf& of, g3::TServerUser& session) {
    TExchangeSession* x = of ? of(session) : nullptr;
    if (!x) throw std::logic_error("The session holds no exchange state");
    return *x;
}

// There is one instance, created on first use. The returned reference is not const, so a change to
// it applies to every later UnpackArchive.
TUnpackLimits& TUnpackLimits::Get() {
    static TUnpackLimits limits;
    return limits;
}

namespace {
// A stored name that would leave its folder if it were used as a path.
bool ClimbsOut(const std::string& stored) {
    if (stored.empty()) return false;
    if (stored[0] == '/' || stored[0] == '\\') return true;
    if (stored.size() >= 2 && stored[1] == ':') return true;
    // The loop runs while start <= size, so the last component is checked too. "a/../b" is caught
    // at "..", but "a..b" is not, because only whole components are compared.
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find_first_of("/\\", start);
        if (end == std::string::npos) end = stored.size();
        if (stored.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}
}  // namespace

std::vector<std::string> UnpackArchive(const std::string& zipFile, const std::string& folder) {
    const TUnpackLimits& limits = TUnpackLimits::Get();
    u3::TZipReader zip(zipFile);
    const std::vector<u3::TZipEntry> entries = zip.Entries();
    // The first pass checks the count, every name and the declared sizes before anything is
    // written, so a rejected archive leaves the folder untouched.
    if (static_cast<int>(entries.size()) > limits.MaxEntries)
        throw u3::EZipError("The archive " + zipFile + " holds too many entries");
    std::uint64_t declared = 0;
    for (const u3::TZipEntry& e : entries) {
        if (ClimbsOut(e.Name))
            throw u3::EZipError("The archive " + zipFile + " holds the unsafe entry name \"" +
                                e.Name + "\"");
        if (e.Size > limits.MaxEntryBytes)
            throw u3::EZipError("The entry \"" + e.Name + "\" of " + zipFile + " is too large");
        declared += e.Size;
        if (declared > limits.MaxArchiveBytes)
            throw u3::EZipError("The archive " + zipFile + " unpacks to too many bytes");
    }
    std::vector<std::string> written;
    std::uint64_t used = 0;
    const std::string dir = u3::IncludeSlash(folder);
    for (const u3::TZipEntry& e : entries) {
        // Each entry is written under its bare name straight into the folder, so the archive's
        // subfolders are flattened.
        const std::string bare = u3::ZipBareName(e.Name);
        if (bare.empty()) continue;  // a folder entry
        if (!u3::IsPlainFileName(bare))
            throw u3::EZipError("The archive " + zipFile + " holds the unsafe entry name \"" +
                                e.Name + "\"");
        // The remaining budget counts the sizes of the files actually written, not the declared
        // sizes, and it caps each extraction together with the per-entry limit.
        const std::uint64_t left = limits.MaxArchiveBytes - used;
        zip.Extract(bare, dir + bare, std::min(limits.MaxEntryBytes, left));
        used += static_cast<std::uint64_t>(u3::GetFileSize64(dir + bare));
        written.push_back(bare);
    }
    return written;
}

void EmptyFolder(const std::string& folder) {
    // An empty name is ignored rather than passed to DeleteDirectory. Otherwise the folder is
    // deleted and then created again, empty.
    if (folder.empty()) return;
    u3::DeleteDirectory(folder, false);
    u3::ForceDirectories(folder);
}

}  // namespace tool
