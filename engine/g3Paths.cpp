/*
 * Works out the program's start-up configuration file, its home and working folders, and service
 * names from the executable's location and ini values, recomputing each value on every call.
 * GetApplHome feeds the four folder getters. GetFMConfigFile feeds the two suite readers, which
 * give an empty string when no suite file is set. Path values read from ini files pass through
 * NativePath, so backslashes become '/'.
 */
#include "g3Paths.h"

#include "u3Utils.h"

namespace g3 {

namespace {

// The parent folder of the executable's folder, with a trailing '/'.
std::string ExeParentDir() {
    // Dropping the trailing '/' makes ExtractFilePath return the parent: "/opt/app/bin/x" gives
    // "/opt/app/bin/", then "/opt/app/bin", then "/opt/app/".
    std::string exeDir = u3::ExcludeSlash(u3::ExtractFilePath(u3::GetExeFileName()));
    return u3::ExtractFilePath(exeDir);
}

std::string ConfigValue(const char* section, const char* key, const std::string& def) {
    return u3::ReadIniString(GetConfigFileName(), section, key, def);
}

// The name of a file without folder and extension.
std::string BareName(const std::string& path) {
    std::string name = u3::ExtractFileName(NativePath(path));
    std::string ext = u3::ExtractFileExt(name);
    // Example: "C:\cfg\Orders.ini" becomes "C:/cfg/Orders.ini", then "Orders.ini", whose extension
    // ".ini" is cut to leave "Orders". NativePath must run first, or backslash folders would stay
    // in the name.
    return name.substr(0, name.size() - ext.size());
}

}  // namespace

std::string NativePath(const std::string& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string GetConfigFileName() {
    return ExeParentDir() + "config/" +
           u3::ChangeFileExt(u3::ExtractFileName(u3::GetExeFileName()), ".conf");
}

std::string GetApplHome() {
    // The default has no trailing '/', so appending "/config/" and the other suffixes does not
    // double the slash.
    std::string def = u3::ExcludeSlash(ExeParentDir());
    return NativePath(ConfigValue(ini::Location, ini::ApplHome, def));
}

std::string GetConfigDir() {
    return GetApplHome() + "/config/";
}
std::string GetLogDir() {
    return GetApplHome() + "/log/";
}
std::string GetDataDir() {
    return GetApplHome() + "/data/";
}
std::string GetTempDir() {
    return GetDataDir() + "temp";
}

std::string GetFMConfigFile() {
    return NativePath(ConfigValue(ini::Location, ini::FMConfigFile, ""));
}

std::string GetFMServiceName() {
    std::string fm = GetFMConfigFile();
    // With no suite file set, no ini read is attempted and the result is empty.
    if (fm.empty()) return std::string();
    return u3::ReadIniString(fm, ini::General, ini::ServiceName, "");
}

std::string GetGuardianExeName() {
    std::string fm = GetFMConfigFile();
    if (fm.empty()) return std::string();
    return u3::ReadIniString(fm, ini::Location, ini::GuardianExeName, "");
}

std::string GetServiceName(const std::string& configFile) {
    std::string value =
        u3::ReadIniString(NativePath(configFile), ini::General, ini::ServiceName, "");
    if (!value.empty()) return value;
    // Fallback: for "/x/Orders.ini" the bare name "Orders" is put between the fixed prefix and
    // suffix.
    return "EMALVORIN_" + BareName(configFile) + "_Service";
}

std::string GetServiceDisplayName(const std::string& configFile) {
    std::string value =
        u3::ReadIniString(NativePath(configFile), ini::General, ini::ServiceDisplayName, "");
    if (!value.empty()) return value;
    return "E-MALVORIN " + BareName(configFile) + " Server";
}

}  // namespace g3
