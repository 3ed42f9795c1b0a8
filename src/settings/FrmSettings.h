// The settings page: backup, export and import directories and the import destination folder
// (start-up configuration), live-update, e-mail and proxy settings (suite configuration), and
// the live-update check.
#pragma once

#include <string>

#include "LibExchange.h"
#include "g3Serv.h"

namespace tool {

// The definition file of the maker's update server, used when no URL is configured.
extern const char* const kDefaultLiveUpdateURL;

// Reads the settings into the session and sends the suite-configuration values to the page.
void LoadSettings(TExchangeSession& x);
void SaveLocationSettings(TExchangeSession& x);
// Re-ranks the URL list so that the entry named `chosen` holds rank "01".
void ReRankURLList(u3::TStringListExt& list, const std::string& chosen);
// Why the live-update client at `program` must not be run ("" when it may): its folder, the
// program or its replacement can be written by other users.
std::string UnsafeProgramReason(const std::string& program);

class TFormSettings : public g3::TServerForm {
public:
    explicit TFormSettings(TExchangeOf of);
    void Init(g3::TServerUser& s);
    void Browse(g3::TServerUser& s, int kind);
    void BrowseDone(g3::TServerUser& s, int kind);
    void DirectoryOnExit(g3::TServerUser& s, int kind);
    void ImportDestFolderOnClick(g3::TServerUser& s);
    void ImportDestFolderOnClick1(g3::TServerUser& s);
    void ControlOnExit(g3::TServerUser& s);
    void CheckOnClick(g3::TServerUser& s);
    void SaveChanges(g3::TServerUser& s);

private:
    void StoreDirectory(TExchangeSession& x, int kind, const std::string& dir);
    TExchangeOf FOf;
};

}  // namespace tool
