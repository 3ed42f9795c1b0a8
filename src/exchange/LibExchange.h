// What the settings, folder, export and import pages keep per session, and the safe unpacking of
// the ZIP archives that carry applications between installations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "u3StrLib.h"
#include "u3Zip.h"

namespace g3 {
class TServerUser;
}
namespace d3 {
class TLocalDataSet;
}

namespace tool {

class TUserOptions;
class TLibConsts;
class TConstExportsXml;
class TSelectedGridList;
class TFolderGridList;
class TDBImportFormList;
class TDBFolderTree;

// The installation settings of the start-up configuration that these pages use.
struct TLocationSettings {
    std::string BackupDirectory;  // each with a trailing '/'
    std::string ExportDirectory;
    std::string ImportDirectory;
    int ImportDestFolderID = 50003;
    std::string ImportDestFolderName = "Pasta Padrão";
    std::string HelpLocation;
    u3::TStringListExt URLList;
    u3::TStringListExt EMailList;
};

// The designated-states page's list, per session.
class TLUStates {
public:
    std::string CheckedText;
    u3::TStringList States;  // "<code> <translated name>"
};

// Per-session state of the exchange pages. The session owns one and hands it to the pages
// through the function each page is made with.
class TExchangeSession {
public:
    explicit TExchangeSession(g3::TServerUser& session);
    ~TExchangeSession();
    TExchangeSession(const TExchangeSession&) = delete;
    TExchangeSession& operator=(const TExchangeSession&) = delete;

    g3::TServerUser& Session;
    d3::TLocalDataSet* Db = nullptr;
    TUserOptions* Options = nullptr;
    TLibConsts* Consts = nullptr;  // null: the built-in texts
    int UserID = 10001;
    TLocationSettings Settings;
    std::string ResultMessage;
    std::string ExportTargetDirectory;
    // Runs when a new backup directory was chosen (the backup list follows it).
    std::function<void(const std::string&)> OnBackupDirectory;
    // Runs when the location settings were saved (the session's own copies follow them).
    std::function<void(const TLocationSettings&)> OnLocationSettings;

    std::unique_ptr<TConstExportsXml> Export;
    std::unique_ptr<TSelectedGridList> Selected;
    std::unique_ptr<TFolderGridList> ExportFolders;
    std::unique_ptr<TFolderGridList> ImportFolders;
    std::unique_ptr<TDBImportFormList> ImportForms;
    std::unique_ptr<TDBFolderTree> FolderTree;
    std::unique_ptr<TLUStates> LUStates;

    std::string AllApplicationsCaption() const;
    std::string DefaultFolderName() const;
    std::string ExportColumnTitles() const;
    std::string WorkFolder() const;
    std::string DatabaseFolder() const;
    // The import destination's folder path ('\'-joined names from the top); an unknown id
    // becomes -1 with an empty name.
    void UpdateImportFolderName();
};

// The session's scratch folders of its options; raise when the options name none.
std::string WorkFolderOf(const TUserOptions* options);
std::string DatabaseFolderOf(const TUserOptions* options);

// How a page finds the session's exchange state.
using TExchangeOf = std::function<TExchangeSession*(g3::TServerUser&)>;
TExchangeSession& ExchangeOf(const TExchangeOf& of, g3::TServerUser& session);

// Caps of unpacking an archive that came from outside (entry and archive sizes, entry count,
// compression ratio), one set for the program.
struct TUnpackLimits : u3::TUnpackCaps {
    static TUnpackLimits& Get();
};

// Unpacks every entry of a ZIP into a folder under its bare name (stored paths are never used,
// of two entries of one name the later wins), overwriting files of the same name, under
// TUnpackLimits (u3::UnpackZip). Raises u3::EZipError for a damaged archive, an unsafe entry
// name, more entries or bytes than the caps allow or than the drive has free. Answers the bare
// names written.
std::vector<std::string> UnpackArchive(const std::string& zipFile, const std::string& folder);

// Empties a folder (the folder stays; links are removed as links).
void EmptyFolder(const std::string& folder);

}  // namespace tool
