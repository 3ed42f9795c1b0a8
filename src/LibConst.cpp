/*
 * Fills the fixed texts that several pages share and looks up translations through the session's
 * dictionary, always passing the fixed text as the default. A grid's empty-list text is sent only
 * when the dictionary words it differently from the text the client already shows.
 */
#include "LibConst.h"

#include "g3DataList.h"
#include "g3Serv.h"

namespace tool {

void TLibConsts::Load(g3::TServerUser& session) {
    // Only ApplicationName goes through the dictionary; the other fields stay in these fixed
    // Portuguese wordings whatever the session's language.
    AllApplications = "Todas as petições";
    DefaultFolderName = "Pasta Padrão";
    ExportColumnTitles =
        "Última Alteração|Cod. "
        "Referência|Descrição|errorSmall.png|warningSmall.png|infoSmall.png|Tipo|"
        "Attachment.png|Status";
    VersionWord = "Versão";
    ApplicationName =
        session.DictionaryWord("FrmAbout.lblApplication.Caption.3", "® Server Manager");
    AboutTitle = "Sobre";
}

std::string TranslatedConst(g3::TServerUser& session, const std::string& name,
                            const std::string& text) {
    return session.DictionaryWord("LibConst." + name, text);
}

std::string GridColumnTitle(g3::TServerUser& session, const std::string& unit, int column,
                            const std::string& title) {
    // An empty title is returned without a lookup.
    if (title.empty()) return title;
    // For example, unit "FrmExport" and column 2 give the key
    // "FrmExport.Columns[2].Title.Caption".
    return session.DictionaryWord(unit + ".Columns[" + std::to_string(column) + "].Title.Caption",
                                  title);
}

void SendEmptyGridText(g3::TServerUser& session, g3::TDGDataListServer& list,
                       const std::string& unit) {
    const std::string text = session.DictionaryWord(unit + ".EmptyStr", kClientEmptyGridText);
    // When the wording matches the client's own text, nothing is sent.
    if (text != kClientEmptyGridText) list.SetEmptyStr(text);
}

}  // namespace tool
