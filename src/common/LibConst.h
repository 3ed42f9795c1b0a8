// Fixed texts that several pages show and no window layout holds.
#pragma once

#include <string>

namespace g3 {
class TServerUser;
}

namespace tool {

class TLibConsts {
public:
    std::string AllApplications;     // label of the choice of all applications
    std::string DefaultFolderName;   // name of the default folder
    std::string ExportColumnTitles;  // nine titles separated by "|"; ".png" entries name icons
    std::string VersionWord;
    std::string ApplicationName;  // translated
    std::string AboutTitle;

    // Fills every field; the translated one in the session's current language.
    void Load(g3::TServerUser& session);
};

}  // namespace tool
