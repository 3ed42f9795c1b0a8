// The session's options: the suite configuration's keys the tool uses and the filing
// procedures installed on the machine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace g3 {
class TServerUser;
}

namespace tool {

class TUserOptions;

// The process's short date format and separator (as the options load normalises them).
struct DateFormatSettings {
    std::string ShortDateFormat = "dd.MM.yyyy";
    std::string DateSeparator = ".";
    static DateFormatSettings& Get();
};

// Normalises the process-wide short date format: a separator other than "/", "-" or "."
// becomes "."; the order of the first D, E, M or Y decides day-month-year, month-day-year or
// year-month-day with two-digit day and month and a four-digit year.
void NormalizeDateFormat();
void NormalizeDateFormat(DateFormatSettings& settings);

// The help file name of the application (set by the options load).
std::string& HelpFileName();

// Creates a folder and its parents ('\' read as '/'); true when it exists afterwards.
bool ForceFolder(const std::string& path);

// One installed filing procedure, read from its own ini file.
class TOptionsItem {
public:
    std::string FormBuild;
    std::string BuildNumber;  // last four characters of FormBuild (all of it when shorter)
    std::string IniPath;
    std::string BusinessFormType;  // "formtype" of the "_bo.xml" beside the ini file
    std::string FormType210;
    int Localize = 0;
    int FormType = 0;
    std::string TemplateName;
    std::string TemplateType;
    std::string TemplateDescription;

    int FormCode() const { return Localize * 100 + FormType; }
    // The build number is 1010 or later: compared as numbers when it is all digits, else as text.
    bool IsNewBuild() const;
    void LoadFromIni(TUserOptions& options);
};

class TUserOptions {
public:
    explicit TUserOptions(g3::TServerUser* session = nullptr);
    ~TUserOptions();
    TUserOptions(const TUserOptions&) = delete;
    TUserOptions& operator=(const TUserOptions&) = delete;

    virtual bool Load();

    std::string ReadStartValue(const std::string& key, const std::string& def,
                               const std::string& section);
    void SetLanguage(const std::string& code);

    int ProcedureCount() const { return static_cast<int>(FProcedures.size()); }
    const std::string& ProcedureName(int index) const {
        return FProcedures.at(static_cast<size_t>(index)).Name;
    }
    TOptionsItem* GetProcedure(int index) const;
    TOptionsItem* FindProcedure(int localize, int formType) const;
    bool IsNewBuildProcedure(int localize, int formType) const;
    std::string RequestZipFileName() const { return DatabaseFolder + "/prequest.zip"; }

    g3::TServerUser* Session() const { return FSession; }

    std::string SuiteFormBuild;
    std::string AdditionalSoftwareVersion;
    std::string LanguageCode;
    bool LoginRequired = false;
    bool RightsEnabled = false;
    bool CreateUpdate = false;
    int StartupMode = 0;
    std::string ApplicationHome;  // no trailing separator
    std::string ExportWorkPath;
    std::string BaseFolder;      // the session's temporary folder, with a trailing '/'
    std::string DatabaseFolder;  // BaseFolder + "db"
    std::string WorkFolder;      // BaseFolder + "work"
    std::string UpdateFolder() const { return ApplicationHome + "/cu"; }

    // The database name of the session's connection; none exists while the options load.
    std::function<std::string()> ConnectionDatabaseName;

private:
    struct Procedure {
        std::string Name;
        std::string Value;
        std::unique_ptr<TOptionsItem> Item;
    };
    g3::TServerUser* FSession;
    std::vector<Procedure> FProcedures;
};

// The process-wide cache of "_bo.xml" form types (for tests).
void ClearBusinessFormTypeCache();

}  // namespace tool
