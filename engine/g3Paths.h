// Installation paths and the shared names of configuration sections and keys.
//
// Every value is recomputed on each call. Folders end with '/'; the temporary folder does not.
#pragma once

#include <string>

namespace g3 {

// Start-up configuration: "<parent of the executable's folder>/config/<exe name>.conf".
std::string GetConfigFileName();
// [Location] APPL_HOME of the start-up configuration; default the parent of the executable's
// folder (no trailing '/').
std::string GetApplHome();
std::string GetConfigDir();  // <home>/config/
std::string GetLogDir();     // <home>/log/
std::string GetDataDir();    // <home>/data/
std::string GetTempDir();    // <home>/data/temp
// [Location] FMConfigFile of the start-up configuration (empty when missing).
std::string GetFMConfigFile();
// [General] ServiceName of the suite configuration (empty when missing).
std::string GetFMServiceName();
// [Location] GuardianExeName of the suite configuration (empty when missing).
std::string GetGuardianExeName();
// Service name of a plug-in server: [General] ServiceName of its ini, else
// "EMALVORIN_<ini name>_Service".
std::string GetServiceName(const std::string& configFile);
// Display name: [General] ServiceDisplayName, else "E-MALVORIN <ini name> Server".
std::string GetServiceDisplayName(const std::string& configFile);

// A value read from the suite's files with '\' separators turned into '/'.
std::string NativePath(const std::string& path);

// Section and key names of the configuration files.
namespace ini {
inline constexpr const char* Common = "Common";
inline constexpr const char* EVUKApplications = "eVUK Applications";
inline constexpr const char* Location = "Location";
inline constexpr const char* General = "General";
inline constexpr const char* Countries = "Countries";
inline constexpr const char* FOPParam = "FOPParam";
inline constexpr const char* XalanParam = "XalanParam";
inline constexpr const char* ExeName = "ExeName";
inline constexpr const char* ApplicationName = "Application Name";
inline constexpr const char* CorbaPort = "CorbaPort";
inline constexpr const char* SOAPPort = "SOAPPort";
inline constexpr const char* Localize = "Localize";
inline constexpr const char* FormType = "FormType";
inline constexpr const char* ServiceName = "ServiceName";
inline constexpr const char* ServiceDisplayName = "ServiceDisplayName";
inline constexpr const char* FMConfigFile = "FMConfigFile";
inline constexpr const char* GuardianExeName = "GuardianExeName";
inline constexpr const char* JavaHome = "JAVA_HOME";
inline constexpr const char* Activated = "Activated";
inline constexpr const char* Mandatory = "Mandatory";
inline constexpr const char* ClearApps = "ClearApps";
inline constexpr const char* About = "About";
inline constexpr const char* Patch = "Patch";
inline constexpr const char* Language = "Language";
inline constexpr const char* ShowSpanish = "ShowSpanish";
inline constexpr const char* MainDir = "MainDir";
inline constexpr const char* MainDirOld = "MainDirOld";
inline constexpr const char* MainDirLinux = "MainDirLinux";
inline constexpr const char* DataBaseProduction = "DataBaseProduction";
inline constexpr const char* DataBaseDemo = "DataBaseDemo";
inline constexpr const char* ProxyServer = "ProxyServer";
inline constexpr const char* ProxyPort = "ProxyPort";
inline constexpr const char* ProxyUser = "ProxyUser";
inline constexpr const char* ProxyPassword = "ProxyPassword";
inline constexpr const char* SSLVersion = "SSL Version";
inline constexpr const char* WebPort = "WebPort";
inline constexpr const char* TimeStamp = "Time stamp";
inline constexpr const char* IPAddress = "IPAddress";
inline constexpr const char* Version = "Version";
inline constexpr const char* RestartTime = "RestartTime";
inline constexpr const char* FormCode = "FormCode";
inline constexpr const char* FormBuild = "FormBuild";
inline constexpr const char* FeesCode = "FeesCode";
inline constexpr const char* ArialFontVer = "ArialFontVer";
// Keys of the start-up configuration read by the engine itself.
inline constexpr const char* ApplHome = "APPL_HOME";
inline constexpr const char* DebugMode = "DebugMode";
inline constexpr const char* LogDir = "LogDir";
}  // namespace ini

}  // namespace g3
