/*
 * Loads the session's options from the suite configuration and from each installed procedure's own
 * ini file, and keeps the process-wide date format, help file name and database settings. Load
 * normalises dates, reads the suite's general keys and language, then filters the listed
 * procedures and creates an item for each. Each item reads its ini file and caches the form type
 * of its "_bo.xml" by path. It also rewrites its "software-version" entry from the suite's builds,
 * so SuiteFormBuild and AdditionalSoftwareVersion must be set before the items load. Two mutexes
 * guard the shared cache and the ini writes across sessions.
 */
#include "LibOptions.h"

#include <map>
#include <mutex>

#include "d3Database.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Classes.h"
#include "u3Convert.h"
#include "u3Text.h"
#include "u3Utils.h"
#include "u3XMLManager.h"

namespace tool {

namespace {

// Serialises the software-version rewrites of every session's procedure loads.
std::mutex& VersionLock() {
    static std::mutex lock;
    return lock;
}

// Maps a "_bo.xml" path to its non-empty form type, shared by all sessions under Lock.
struct BoCache {
    std::mutex Lock;
    std::map<std::string, std::string> Values;
};

BoCache& Cache() {
    static BoCache cache;
    return cache;
}

// Empty gives false, so an empty build number falls back to the text comparison.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

DateFormatSettings& DateFormatSettings::Get() {
    static DateFormatSettings settings;
    return settings;
}

void NormalizeDateFormat() {
    NormalizeDateFormat(DateFormatSettings::Get());
}

void NormalizeDateFormat(DateFormatSettings& s) {
    std::string sep = u3::Trim(s.DateSeparator);
    // The separator is trimmed first: " - " becomes "-", while "," becomes ".".
    if (sep != "/" && sep != "-" && sep != ".") sep = std::string(1, '.');
    s.DateSeparator = sep;
    std::string upper = u3::UpperCase(s.ShortDateFormat);
    // The first of D, M, E or Y in the upper-cased format decides: "M/d/yy" with "/" gives
    // "MM/dd/yyyy". A format with none of these letters keeps its text, though the separator is
    // still normalised.
    for (char c : upper) {
        if (c == 'D') {
            s.ShortDateFormat = "dd" + sep + "MM" + sep + "yyyy";
            return;
        }
        if (c == 'M') {
            s.ShortDateFormat = "MM" + sep + "dd" + sep + "yyyy";
            return;
        }
        if (c == 'E' || c == 'Y') {
            s.ShortDateFormat = "yyyy" + sep + "MM" + sep + "dd";
            return;
        }
    }
}

std::string& HelpFileName() {
    static std::string name;
    return name;
}

bool ForceFolder(const std::string& path) {
    std::string p = path;
    // Backslashes become '/' before the empty check and the existence test; a folder that already
    // exists returns true without anything being created.
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty()) return false;
    if (u3::DirectoryExists(p)) return true;
    return u3::ForceDirectories(p);
}

void ClearBusinessFormTypeCache() {
    std::lock_guard<std::mutex> g(Cache().Lock);
    Cache().Values.clear();
}

// ---------------------------------------------------------------- procedure

bool TOptionsItem::IsNewBuild() const {
    // Numeric when all digits, so "0987" is 987 and below 1010. Otherwise byte-wise text order
    // applies: "" is false, and "10a0" passes because 'a' sorts after '1'.
    if (AllDigits(BuildNumber)) return u3::StrToInt64Def(BuildNumber, 0) >= 1010;
    return BuildNumber >= "1010";
}

void TOptionsItem::LoadFromIni(TUserOptions& options) {
    u3::TIniFile ini(IniPath);
    FormBuild = ini.ReadString("General", "FormBuild", "");
    std::string softwareVersion = ini.ReadString("General", "software-version", "");
    Localize = ini.ReadInteger("General", "Localize", 0);
    FormType = ini.ReadInteger("General", "FormType", 0);
    FormType210 = ini.ReadString("General", "FormType210", "");
    // FormBuild "2.3.1015" gives "1015"; a build of four characters or fewer is kept whole.
    BuildNumber = FormBuild.size() > 4 ? FormBuild.substr(FormBuild.size() - 4) : FormBuild;
    TemplateName = ini.ReadString("General", "TemplateName", "");
    TemplateType = ini.ReadString("General", "TemplateType", "");
    TemplateDescription = ini.ReadString("General", "TemplateDescription", "");

    std::string boName = u3::ChangeFileExt(IniPath, "_bo.xml");
    {
        std::unique_lock<std::mutex> g(Cache().Lock);
        auto it = Cache().Values.find(boName);
        if (it != Cache().Values.end()) {
            BusinessFormType = it->second;
        } else {
            // The lock is dropped while the file is read, so other loads are not held up. Two
            // loads of the same path may then both read it, and the later store writes the same
            // value.
            g.unlock();
            BusinessFormType = u3::ReadXmlTagText(boName, "", "formtype");
            g.lock();
            // An empty value is not kept, so that it is read again next time.
            if (!BusinessFormType.empty()) Cache().Values[boName] = BusinessFormType;
        }
    }

    // Suite "A", procedure "B" and additional "C" give "A, B, C"; with no additional version the
    // result is "A, B".
    std::string expected = options.SuiteFormBuild + ", " + FormBuild;
    if (!options.AdditionalSoftwareVersion.empty())
        expected += ", " + options.AdditionalSoftwareVersion;
    // Held across the compare and the write; a failed write is swallowed so the load continues.
    std::lock_guard<std::mutex> g(VersionLock());
    try {
        // Written (atomically) only when the value changes.
        if (softwareVersion != expected)
            u3::WriteIniString(IniPath, "General", "software-version", expected);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- options

TUserOptions::TUserOptions(g3::TServerUser* session) : FSession(session) {}

TUserOptions::~TUserOptions() = default;

std::string TUserOptions::ReadStartValue(const std::string& key, const std::string& def,
                                         const std::string& section) {
    return u3::ReadIniString(g3::GetConfigFileName(), section, key, def);
}

void TUserOptions::SetLanguage(const std::string& code) {
    LanguageCode = code;
    // Empty and unknown codes both fall back to English; without a session only LanguageCode
    // changes.
    int index =
        code.empty() ? g3::kLangEnglish : g3::LanguageIndexOfCodeDef(code, g3::kLangEnglish);
    if (FSession) {
        FSession->SetLanguage(index);
        FSession->SetOutput(g3::client::ClearLangTextLists, g3::TVariant(std::string()));
    }
}

TOptionsItem* TUserOptions::GetProcedure(int index) const {
    if (index < 0 || index >= ProcedureCount()) return nullptr;
    return FProcedures[static_cast<size_t>(index)].Item.get();
}

TOptionsItem* TUserOptions::FindProcedure(int localize, int formType) const {
    for (const Procedure& p : FProcedures)
        if (p.Item && p.Item->Localize == localize && p.Item->FormType == formType)
            return p.Item.get();
    return nullptr;
}

bool TUserOptions::IsNewBuildProcedure(int localize, int formType) const {
    TOptionsItem* item = FindProcedure(localize, formType);
    return item && item->IsNewBuild();
}

bool TUserOptions::Load() {
    NormalizeDateFormat();
    u3::TIniFile ini(g3::GetFMConfigFile());
    CreateUpdate = ini.ReadBool("General", "CreateUpdate", false);
    StartupMode = u3::StrToIntDef(u3::Trim(ReadStartValue("StartupMode", "", "Common")), 0);
    // Set before the help file name is read at the end, because that key is the language code.
    SetLanguage(ini.ReadString("General", "Default Language", ""));
    d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
    db.ProductionDatabaseName =
        g3::NativePath(ini.ReadString("Location", "DataBaseProduction", ""));
    db.DemoDatabaseName = g3::NativePath(ini.ReadString("Location", "DataBaseDemo", ""));
    // Read before the procedures load, because each item's LoadFromIni builds its software-version
    // from these two.
    SuiteFormBuild = ini.ReadString("General", "FormBuild", "");
    AdditionalSoftwareVersion = ini.ReadString("General", "software-version additional", "");

    try {
        // A preset ApplicationHome is kept. A value read from the ini loses every trailing '/' or
        // '\', so "C:\App\\" becomes "C:\App".
        if (ApplicationHome.empty()) {
            ApplicationHome = g3::NativePath(ini.ReadString("Location", "APPL_HOME", ""));
            while (!ApplicationHome.empty() &&
                   (ApplicationHome.back() == '/' || ApplicationHome.back() == '\\'))
                ApplicationHome.pop_back();
        }
        // BaseFolder carries its trailing '/', so "db" and "work" are appended without a
        // separator; exceptions from folder creation in this block are ignored.
        if (!BaseFolder.empty()) {
            DatabaseFolder = BaseFolder + "db";
            WorkFolder = BaseFolder + "work";
            ForceFolder(DatabaseFolder);
            ForceFolder(WorkFolder);
        }
        if (CreateUpdate) ForceFolder(UpdateFolder());
    } catch (...) {
    }

    // Installed procedures.
    u3::TStringList lines;
    ini.ReadSectionValues("eVUK Applications", lines);
    std::vector<Procedure> found;
    for (int i = 0; i < lines.Count(); ++i)
        found.push_back({lines.Names(i), lines.ValueFromIndex(i), nullptr});
    std::string configFile = g3::GetConfigFileName();
    std::string connectionName = ConnectionDatabaseName ? ConnectionDatabaseName() : std::string();
    std::vector<Procedure> kept;
    // Walks backwards and inserts at the front, so the kept procedures stay in the section's
    // order.
    for (int i = static_cast<int>(found.size()) - 1; i >= 0; --i) {
        // The value stored under the line's name: that of the first line with that name.
        std::string value = g3::NativePath(lines.Values(found[static_cast<size_t>(i)].Name));
        // A line that points at the suite configuration file itself (compared without regard to
        // case) or at a missing file is dropped.
        bool keep = !u3::SameText(value, configFile) && u3::FileExists(value);
        if (keep) {
            u3::TIniFile proc(value);
            bool prodEnabled = proc.ReadString("General", "ProdEnabled", "1") != "0";
            // Kept only when Activated is "1" and either ProdEnabled is not "0" or the
            // connection's database name equals the demo database.
            keep = (prodEnabled ||
                    (!connectionName.empty() && connectionName == db.DemoDatabaseName)) &&
                   proc.ReadString("General", "Activated", "0") == "1";
        }
        if (keep) {
            found[static_cast<size_t>(i)].Value = value;
            kept.insert(kept.begin(), std::move(found[static_cast<size_t>(i)]));
        }
    }
    FProcedures = std::move(kept);
    for (Procedure& p : FProcedures) {
        // Items are created only after the filter, so each surviving procedure reads its ini file
        // once here.
        p.Item = std::make_unique<TOptionsItem>();
        p.Item->IniPath = p.Value;
        p.Item->LoadFromIni(*this);
    }

    HelpFileName() = ini.ReadString("Help", LanguageCode, "");
    // The current ChunkSize serves as the default; a zero or negative setting leaves it unchanged.
    int chunk = ini.ReadInteger("General", "DBChunkSize", db.ChunkSize);
    if (chunk > 0) db.ChunkSize = chunk;
    return true;
}

}  // namespace tool
