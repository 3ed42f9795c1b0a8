// Handlers of the settings page and the live-update check.
#include "FrmSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>

#include "LibOptions.h"
#include "Processes.h"
#include "d3Database.h"
#include "g3ClientConsts.h"
#include "g3Paths.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace tool {

// The fallback passed to GetPrimaryValue in LoadSettings.
const char* const kDefaultLiveUpdateURL = "https://update.trevola.example/liveupdate/lu.xml";

namespace {

// The kinds index kDirectories and match the order of the name arrays in the constructor and in
// Browse, which must keep this order.
enum { kBackup = 0, kExport = 1, kImport = 2 };

// A translated text with its "%s" replaced by the argument (appended when it has none).
std::string FormatSettingsText(const std::string& pattern, const std::string& arg) {
    // Only the first "%s" is replaced, so a two-argument text needs two nested calls: "Client %s
    // failed: %s" with "p" gives "Client p failed: %s", and the second call fills in the reason.
    const std::size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern + " " + arg
                                   : pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

// For each directory kind: the client browse component, the dictionary key and default of its
// title, and the edit box it reads and fills.
struct TDirectoryControl {
    const char* Component;
    const char* TitleKey;
    const char* TitleDefault;
    const char* Edit;
};

const TDirectoryControl kDirectories[] = {
    {"BrowseBackupToZIP", "FrmLog.BrowseBackupToZIP.Title", "Backup directory",
     "edtBackupDirectory"},
    {"BrowseExportToZIP", "FrmLog.BrowseExportToZIP.Title", "Export directory",
     "edtExportDirectory"},
    {"BrowseImportFromDirectory", "FrmLog.BrowseImportFromDirectory.Title", "Import directory",
     "edtImportDirectory"},
};

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// URL list values are "rank url"; the rank is the text before the first blank, or the whole value
// if there is none. SortByValue therefore orders entries by rank as text, which keeps numeric
// order for two-digit ranks such as "01" and "02".
std::string Rank(const std::string& value) {
    return value.substr(0, value.find(' '));
}

// Replaces the rank and keeps the rest from the blank on: "03 u" with "01" gives "01 u". A value
// without a blank becomes the rank alone.
void SetRank(u3::TStringList& list, int i, const std::string& rank) {
    const std::string v = list.ValueFromIndex(i);
    const std::size_t blank = v.find(' ');
    list.SetValueFromIndex(i,
                           rank + (blank == std::string::npos ? std::string() : v.substr(blank)));
}

// Writable by someone other than its owner, or owned by another user than us or root.
bool OpenToOthers(const std::string& path, bool mustExist) {
    // lstat examines the link itself, so a symbolic link is refused rather than followed.
    struct stat st {};
    // A path that cannot be examined counts as open when it must exist, and as closed otherwise,
    // so a missing program file passes.
    if (::lstat(path.c_str(), &st) != 0) return mustExist;
    if (S_ISLNK(st.st_mode)) return true;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return true;
    // Files owned by root or by this process's effective user are accepted.
    return st.st_uid != 0 && st.st_uid != ::geteuid();
}

}  // namespace

// ---------------------------------------------------------------- settings

void LoadSettings(TExchangeSession& x) {
    g3::TServerUser& s = x.Session;
    TLocationSettings& l = x.Settings;
    const std::string dataDir = g3::GetDataDir();
    {
        // The block closes the local configuration before the suite configuration is opened.
        u3::TIniFile conf(g3::GetConfigFileName());
        auto dir = [&](const char* key) {
            const std::string v = g3::NativePath(conf.ReadString("Location", key, ""));
            // An empty or missing location falls back to the data directory; a location that is
            // set gets a trailing slash.
            return v.empty() ? dataDir : u3::IncludeSlash(v);
        };
        l.BackupDirectory = dir("Backup");
        l.ExportDirectory = dir("Export");
        l.ImportDirectory = dir("Import");
        l.ImportDestFolderID = conf.ReadInteger("Location", "ImportDestFolderID", 50003);
        l.ImportDestFolderName =
            conf.ReadString("Location", "ImportDestFolderName", "Pasta Padrão");
        l.HelpLocation = conf.ReadString("Help", "pt", "");
    }
    u3::TIniFile suite(g3::GetFMConfigFile());
    // Copies a suite setting straight to a client control, empty when absent.
    auto send = [&](const char* target, const char* section, const char* key) {
        s.SetOutput(target, suite.ReadString(section, key, ""));
    };
    send("edtLiveServer.Text", "Live Update", "ProxyServer");
    send("edtLivePort.Text", "Live Update", "ProxyPort");
    send("edtLiveUser.Text", "Live Update", "ProxyUser");
    send("edtLivePassword.Text", "Live Update", "ProxyPassword");
    send("edtEMailServer.Text", "Live Update", "EMailServer");
    send("edtEMailSender.Text", "Live Update", "EMailFrom");
    suite.ReadSectionValues("Live Update e-mails", l.EMailList);
    std::string mails;
    // The addresses are the section's values, one per line; their key names are dropped here and
    // rebuilt on save.
    for (int i = 0; i < l.EMailList.Count(); ++i)
        mails += (i > 0 ? "\r\n" : "") + l.EMailList.ValueFromIndex(i);
    s.SetOutput("memEMailToList.Text", mails);
    s.SetOutput("edtCheckDays.Text", std::to_string(suite.ReadInteger("Live Update", "Days", 1)));
    suite.ReadSectionValues("Live Update URLs", l.URLList);
    // Sorting by value puts the entries in rank order, so the combo lists them as ranked.
    l.URLList.SortByValue();
    const std::string chosen = l.URLList.GetPrimaryValue(kDefaultLiveUpdateURL);
    std::string names;
    for (int i = 0; i < l.URLList.Count(); ++i) names += (i > 0 ? "\r\n" : "") + l.URLList.Names(i);
    s.SetOutput("cmbCheckURL.ItemsString", names);
    // The combo shows the name of the entry whose value is rank "01" followed by the chosen URL.
    s.SetOutput("cmbCheckURL._Text", u3::GetNameOfValue(l.URLList, "01 " + chosen));
    send("edtProxyServer.Text", "General", "ProxyServer");
    send("edtProxyPort.Text", "General", "ProxyPort");
    send("edtProxyUser.Text", "General", "ProxyUser");
    send("edtProxyPassword.Text", "General", "ProxyPassword");
    // The SSL choices are a fixed list with "||" between items; the stored text is set as the
    // combo's text.
    s.SetOutput("cmbSSLVersion.ItemsString", "SSLv2||SSLv3||SSLv23||TLSv1");
    send("cmbSSLVersion._Text", "General", "SSL Version");
    s.SetOutput("chkCheckEnable.Checked", suite.ReadBool("Live Update", "Update", true));
}

// Writes every location value at once, whichever one changed, and only after the file is updated
// lets the session's OnLocationSettings listener, if set, react.
void SaveLocationSettings(TExchangeSession& x) {
    u3::TIniFile conf(g3::GetConfigFileName());
    conf.WriteString("Location", "Backup", x.Settings.BackupDirectory);
    conf.WriteString("Location", "Export", x.Settings.ExportDirectory);
    conf.WriteString("Location", "Import", x.Settings.ImportDirectory);
    conf.WriteString("Location", "ImportDestFolderName", x.Settings.ImportDestFolderName);
    conf.WriteInteger("Location", "ImportDestFolderID", x.Settings.ImportDestFolderID);
    conf.UpdateFile();
    if (x.OnLocationSettings) x.OnLocationSettings(x.Settings);
}

// Moves the named entry to rank "01" and gives the former "01" entry the chosen one's old rank.
// Example: "A=01 u1" and "B=02 u2" with "B" chosen: B becomes "01 u2", the scan from the top meets
// A first and makes it "02 u1", and the sort gives B, A. The scan assumes the list is sorted by
// value, so the former "01" entry comes before the chosen one. An unknown name only re-sorts.
void ReRankURLList(u3::TStringListExt& list, const std::string& chosen) {
    int at = -1;
    for (int i = 0; i < list.Count() && at < 0; ++i)
        if (list.Names(i) == chosen) at = i;
    if (at >= 0) {
        const std::string oldRank = Rank(list.ValueFromIndex(at));
        SetRank(list, at, "01");
        for (int i = 0; i < list.Count(); ++i)
            if (Rank(list.ValueFromIndex(i)) == "01") {
                SetRank(list, i, oldRank);
                break;
            }
    }
    list.SortByValue();
}

// Returns the first reason found, or empty text when the client's folder, the client and its
// pending replacement (the name plus "_") are all closed to others. The folder must exist, and an
// empty folder part means the current directory.
std::string UnsafeProgramReason(const std::string& program) {
    const std::string folder = u3::ExtractFileDir(program);
    if (OpenToOthers(folder.empty() ? "." : folder, true))
        return "The folder " + folder + " of the live-update client can be changed by other users";
    if (OpenToOthers(program, false))
        return "The live-update client " + program + " can be changed by other users";
    if (OpenToOthers(program + "_", false))
        return "The live-update client " + program + "_ can be changed by other users";
    return std::string();
}

// ---------------------------------------------------------------- page

TFormSettings::TFormSettings(TExchangeOf of) : FOf(std::move(of)) {
    RegisterEvent("FormSettings_Init", &TFormSettings::Init, this);
    // k is passed as the kind, so these names must follow kBackup, kExport, kImport.
    const char* names[] = {"Backup", "Export", "Import"};
    for (int k = 0; k < 3; ++k) {
        const std::string base = std::string("FormSettings_sbtn") + names[k] + "Directory_OnClick";
        // Each kind gets a click event that opens the browser and a "_1" event that the client
        // fires when the browser closes; Browse names that event in _Execute.
        RegisterEvent(base, [this, k](g3::TServerUser& s) { Browse(s, k); });
        RegisterEvent(base + "_1", [this, k](g3::TServerUser& s) { BrowseDone(s, k); });
    }
    for (int k = 0; k < 3; ++k)
        RegisterEvent(std::string("FormSettings_edt") + names[k] + "Directory_OnExit",
                      [this, k](g3::TServerUser& s) { DirectoryOnExit(s, k); });
    RegisterEvent("FormSettings_sbtnImportDestFolder_OnClick",
                  &TFormSettings::ImportDestFolderOnClick, this);
    RegisterEvent("FormSettings_sbtnImportDestFolder_OnClick_1",
                  &TFormSettings::ImportDestFolderOnClick1, this);
    // Every setting control on the page leads to SaveChanges, so any single change saves the whole
    // set.
    for (const char* h :
         {"FormSettings_chkCheckEnable_OnClick", "FormSettings_edtCheckDays_OnExit",
          "FormSettings_cmbCheckURL_OnChange", "FormSettings_edtLiveServer_OnExit",
          "FormSettings_edtLivePort_OnExit", "FormSettings_edtLiveUser_OnExit",
          "FormSettings_edtLivePassword_OnExit", "FormSettings_edtEMailServer_OnExit",
          "FormSettings_edtEMailSender_OnExit", "FormSettings_memEMailToList_OnExit",
          "FormSettings_edtProxyServer_OnExit", "FormSettings_edtProxyPort_OnExit",
          "FormSettings_edtProxyUser_OnExit", "FormSettings_edtProxyPassword_OnExit",
          "FormSettings_cmbSSLVersion_OnChange"})
        RegisterEvent(h, &TFormSettings::ControlOnExit, this);
    RegisterEvent("FormSettings_spbCheck_OnClick", &TFormSettings::CheckOnClick, this);
    RegisterEvent("FormSettings_SaveChanges", &TFormSettings::SaveChanges, this);
}

void TFormSettings::Init(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    for (const char* b : {"sbtnBackupDirectory", "sbtnExportDirectory", "sbtnImportDirectory",
                          "sbtnImportDestFolder"})
        s.SetOutput(std::string(b) + ".Glyph", "open");
    // LoadSettings fills the session's settings and most controls; the four location edits are
    // filled here from the loaded values.
    LoadSettings(x);
    s.SetOutput("edtBackupDirectory.Text", x.Settings.BackupDirectory);
    s.SetOutput("edtExportDirectory.Text", x.Settings.ExportDirectory);
    s.SetOutput("edtImportDirectory.Text", x.Settings.ImportDirectory);
    s.SetOutput("edtImportDestFolder.Text", x.Settings.ImportDestFolderName);
}

void TFormSettings::Browse(g3::TServerUser& s, int kind) {
    const TDirectoryControl& d = kDirectories[kind];
    const std::string c = d.Component;
    // The browse component is created on the client; its title and starting directory (the edit's
    // current text) are set before it runs.
    s.SetOutput(g3::client::Create, g3::TVariant{"Te3_BrowseDirectory", "nil", c});
    s.SetOutput(c + ".Title", s.DictionaryWord(d.TitleKey, d.TitleDefault));
    s.SetOutput(c + ".Directory", s.GetInputString(std::string(d.Edit) + ".Text"));
    // The event name is rebuilt from the kind and must match the one registered in the
    // constructor.
    s.SetOutput(c + "._Execute", "FormSettings_sbtn" +
                                     std::string(kind == kBackup   ? "Backup"
                                                 : kind == kExport ? "Export"
                                                                   : "Import") +
                                     "Directory_OnClick_1");
}

void TFormSettings::StoreDirectory(TExchangeSession& x, int kind, const std::string& dir) {
    g3::TServerUser& s = x.Session;
    // A name with a line break is refused with a message, and nothing is stored or written.
    if (HasLineBreak(dir)) {
        s.ShowMessage("FrmSettings.LineBreak", "Warning",
                      "A directory name must not contain line breaks.", "0", "&OK", "", 3);
        return;
    }
    switch (kind) {
        case kBackup:
            x.Settings.BackupDirectory = dir;
            // Only the backup directory has its own listener, and it is called before the file is
            // written.
            if (x.OnBackupDirectory) x.OnBackupDirectory(dir);
            break;
        case kExport:
            x.Settings.ExportDirectory = dir;
            break;
        default:
            x.Settings.ImportDirectory = dir;
            break;
    }
    // Every location value is saved, not only the one that changed.
    SaveLocationSettings(x);
}

void TFormSettings::BrowseDone(g3::TServerUser& s, int kind) {
    // A cancelled dialog changes nothing.
    if (!s.GetInputBoolean(g3::client::InModalResult)) return;
    TExchangeSession& x = ExchangeOf(FOf, s);
    // The chosen directory gets native separators and a trailing slash, and it is shown in the
    // edit before it is stored.
    const std::string dir = u3::IncludeSlash(g3::NativePath(s.GetInputString("Directory")));
    s.SetOutput(std::string(kDirectories[kind].Edit) + ".Text", dir);
    StoreDirectory(x, kind, dir);
}

void TFormSettings::DirectoryOnExit(g3::TServerUser& s, int kind) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    std::string dir =
        g3::NativePath(s.GetInputString(std::string(kDirectories[kind].Edit) + ".Text"));
    // An emptied edit is stored empty; the next LoadSettings then shows the data directory for it.
    if (!dir.empty()) dir = u3::IncludeSlash(dir);
    StoreDirectory(x, kind, dir);
}

void TFormSettings::ImportDestFolderOnClick(g3::TServerUser& s) {
    // Opens the folder picker as a modal client form; when it closes, the client calls
    // ImportDestFolderOnClick1 and frees the form.
    s.SetOutput("Client._CreateFormModal", "FMFolders<|>FMFrmFolders");
    s.SetOutput("FMFrmFolders.Caption",
                s.DictionaryWord("FrmLog.sbtnImportDestFolder.Click.Caption",
                                 "Application import destination"));
    s.SetOutput("FMFrmFolders._ShowModal", "FormSettings_sbtnImportDestFolder_OnClick_1");
    s.SetOutput("FMFrmFolders._Free", "");
}

void TFormSettings::ImportDestFolderOnClick1(g3::TServerUser& s) {
    if (!s.GetInputBoolean(g3::client::InModalResult)) return;
    TExchangeSession& x = ExchangeOf(FOf, s);
    // The session takes the folder name from its own state; the ID and the name are then written
    // with the other location values.
    x.UpdateImportFolderName();
    s.SetOutput("edtImportDestFolder.Text", x.Settings.ImportDestFolderName);
    SaveLocationSettings(x);
}

void TFormSettings::ControlOnExit(g3::TServerUser& s) {
    // Asks the client to call back SaveChanges, which reads the current value of every control.
    s.SetOutput(g3::client::Callback, "FormSettings_SaveChanges");
}

void TFormSettings::SaveChanges(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    const char* single[] = {"edtLiveServer",  "edtLivePort",    "edtLiveUser",  "edtLivePassword",
                            "edtEMailServer", "edtEMailSender", "edtCheckDays", "cmbCheckURL",
                            "edtProxyServer", "edtProxyPort",   "edtProxyUser", "edtProxyPassword",
                            "cmbSSLVersion"};
    // All single-line values are checked before anything is written, so one bad value leaves the
    // whole file unchanged.
    for (const char* c : single)
        if (HasLineBreak(s.GetInputString(std::string(c) + ".Text"))) {
            // A line break would write a second key into the file.
            s.ShowMessage("FrmSettings.LineBreak.Value", "Warning",
                          "A setting must not contain line breaks. Nothing was saved.", "0", "&OK",
                          "", 3);
            return;
        }
    u3::TIniFile suite(g3::GetFMConfigFile());
    auto text = [&](const char* c) { return s.GetInputString(std::string(c) + ".Text"); };
    suite.WriteString("Live Update", "ProxyServer", text("edtLiveServer"));
    suite.WriteString("Live Update", "ProxyPort", text("edtLivePort"));
    suite.WriteString("Live Update", "ProxyUser", text("edtLiveUser"));
    suite.WriteString("Live Update", "ProxyPassword", text("edtLivePassword"));
    suite.WriteString("Live Update", "EMailServer", text("edtEMailServer"));
    suite.WriteString("Live Update", "EMailFrom", text("edtEMailSender"));
    // The address list is trimmed and split into lines. After the old section is erased, each line
    // is saved under "e-mail" plus its index: e-mail0, e-mail1 and so on.
    const std::vector<std::string> mails = u3::SplitLines(u3::Trim(text("memEMailToList")));
    suite.EraseSection("Live Update e-mails");
    for (size_t i = 0; i < mails.size(); ++i)
        suite.WriteString("Live Update e-mails", "e-mail" + std::to_string(i), mails[i]);
    suite.WriteBool("Live Update", "Update", s.GetInputBoolean("chkCheckEnable.Checked"));
    // A days value that is not a number is saved as 1.
    suite.WriteInteger("Live Update", "Days", u3::StrToIntDef(text("edtCheckDays"), 1));
    // The URL section is rebuilt from the session's list as LoadSettings read it; with no chosen
    // name the ranks are written back unchanged.
    suite.EraseSection("Live Update URLs");
    const std::string chosen = text("cmbCheckURL");
    if (!chosen.empty()) ReRankURLList(x.Settings.URLList, chosen);
    for (int i = 0; i < x.Settings.URLList.Count(); ++i)
        suite.WriteString("Live Update URLs", x.Settings.URLList.Names(i),
                          x.Settings.URLList.ValueFromIndex(i));
    suite.WriteString("General", "ProxyServer", text("edtProxyServer"));
    suite.WriteString("General", "ProxyPort", text("edtProxyPort"));
    suite.WriteString("General", "ProxyUser", text("edtProxyUser"));
    suite.WriteString("General", "ProxyPassword", text("edtProxyPassword"));
    suite.WriteString("General", "SSL Version", text("cmbSSLVersion"));
    // The file is written to disk once for all changes; the e-mail list is then read again so the
    // session matches the file.
    suite.UpdateFile();
    suite.ReadSectionValues("Live Update e-mails", x.Settings.EMailList);
}

void TFormSettings::CheckOnClick(g3::TServerUser& s) {
    TExchangeSession& x = ExchangeOf(FOf, s);
    const std::string suitePath = g3::GetFMConfigFile();
    const std::string mainDir =
        g3::NativePath(u3::ReadIniString(suitePath, "Live Update", "MainDir", ""));
    // The client counts as remote when its address differs from this machine's local address; a
    // remote check runs with "quiet" and never starts an install.
    const bool remote = g3::GetLocalAddress() != s.ClientInfo().IPAddress;
    // The program sits in the MainDir of the suite's Live Update settings; messages below show
    // this full path.
    const std::string program =
        u3::IncludeSlash(mainDir) + d3::DatabaseSettings::Get().LiveUpdateClient;
    const std::string language = x.Options ? x.Options->LanguageCode : std::string();
    // The check says what it did; "Last Update" records only a check that ran.
    auto tell = [&](const std::string& key, const std::string& text, const char* title) {
        s.ShowMessage("", title, FormatSettingsText(s.DictionaryWord(key, text), program), "0",
                      "&OK", "", 1);
    };
    // A pending "_" file alone counts as installed, since it is moved into place below.
    if (!u3::FileExists(program) && !u3::FileExists(program + "_")) {
        s.Log(1, "No live-update client is installed: " + program + " does not exist");
        tell("FrmSettings.LiveUpdate.NotInstalled",
             "No update client is installed (%s): nothing was checked.", "Warning");
        return;
    }
    // The ownership check comes before the rename, so nothing in the folder changes when it fails.
    const std::string unsafe = UnsafeProgramReason(program);
    if (!unsafe.empty()) {
        s.Log(1, unsafe);
        s.ShowMessage("FrmSettings.LiveUpdate.Unsafe", "Warning",
                      unsafe + ". The live-update check was not run.", "0", "&OK", "", 1);
        return;
    }
    if (u3::FileExists(program + "_")) {
        // The pending file replaces the current client before it runs.
        u3::DeleteFile(program);
        u3::RenameFile(program + "_", program);
    }
    std::vector<std::string> args{"check"};
    if (remote) args.push_back("quiet");
    args.push_back("DefLanguage=" + language);
    bool updateStarted = false;
    try {
        const std::uint32_t pid = platform::Processes().Start(program, args);
        // Waits for the check to end; a negative code counts as an abnormal end, and any other
        // non-zero code as a failed check.
        const int code = platform::Processes().Wait(pid);
        if (code != 0)
            throw std::runtime_error(code < 0 ? std::string("it did not end normally")
                                              : "it ended with exit code " + std::to_string(code));
        // Only when the client is local and the check left server.xml in the main directory is the
        // program started again without "check", detached, to install the update.
        if (!remote && u3::FileExists(u3::IncludeSlash(mainDir) + "server.xml")) {
            const std::uint32_t run =
                platform::Processes().Start(program, {"DefLanguage=" + language});
            platform::Processes().Detach(run);
            updateStarted = true;
        }
    } catch (const std::exception& e) {
        // A failure to start or to wait is logged and reported with its reason, and Last Update is
        // not written.
        s.Log(1, "The live-update client " + program + " could not be run: " + e.what());
        s.ShowMessage(
            "", "Error",
            FormatSettingsText(
                FormatSettingsText(s.DictionaryWord("FrmSettings.LiveUpdate.Failed",
                                                    "The update client %s could not check for "
                                                    "updates: %s"),
                                   program),
                e.what()),
            "0", "&OK", "", 1);
        return;
    }
    // Records the whole part of the clock's current value.
    u3::WriteIniString(suitePath, "Live Update", "Last Update",
                       std::to_string(static_cast<long long>(std::floor(u3::Clock().Now()))));
    // The first line of server.txt, trimmed and compared without regard to case, says whether an
    // update is available; only the remote case uses it.
    const bool available =
        u3::SameText(u3::Trim(u3::ReadFirstLine(u3::IncludeSlash(mainDir) + "server.txt")), "OK");
    if (remote && available)
        s.ShowMessage("LibExec.ShowMessage.18", "Warning",
                      "Please inform the system administrator that an update is avaliable for "
                      "download and installation",
                      "0", "&OK", "", 7);
    else if (updateStarted)
        tell("FrmSettings.LiveUpdate.UpdateStarted",
             "An update was found: the update client %s was started to install it.", "Information");
    else
        tell("FrmSettings.LiveUpdate.NoUpdate", "The update client %s found no update.",
             "Information");
}

}  // namespace tool
