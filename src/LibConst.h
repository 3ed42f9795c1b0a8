// Fixed texts that several pages show and no window layout holds.
#pragma once

#include <string>

namespace g3 {
class TDGDataListServer;
class TServerUser;
}  // namespace g3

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

// A fixed text of the constants above in the session's current language: the dictionary word
// "LibConst.<name>" with the fixed text as its default.
std::string TranslatedConst(g3::TServerUser& session, const std::string& name,
                            const std::string& text);

// A grid column's title in the session's language: the dictionary word
// "<unit>.Columns[<column>].Title.Caption" with the fixed title as its default.
std::string GridColumnTitle(g3::TServerUser& session, const std::string& unit, int column,
                            const std::string& title);

// The text the client grid shows while the list is empty is its own fixed Portuguese text; a
// session whose dictionary has the word "<unit>.EmptyStr" in another wording sends it instead.
inline constexpr const char* kClientEmptyGridText = "N\u00e3o h\u00e1 itens para serem mostrados";
void SendEmptyGridText(g3::TServerUser& session, g3::TDGDataListServer& list,
                       const std::string& unit);

}  // namespace tool
