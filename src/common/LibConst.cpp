/*
 * Fills the shared fixed texts; all are literals except ApplicationName, which the session's
 * dictionary gives in its current language, falling back to the default text.
 */
#include "LibConst.h"

#include "g3Serv.h"

namespace tool {

void TLibConsts::Load(g3::TServerUser& session) {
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

}  // namespace tool
