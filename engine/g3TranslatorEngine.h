// The real translator of the GUI engine: dictionaries, language table and form translation.
#pragma once

#include <string>
#include <vector>

#include "g3Translator.h"

namespace g3 {

class TEngineTranslator : public ITranslator {
public:
    std::string TranslateText(const std::string& key, const std::string& defaultText,
                              int sourceLanguage, int targetLanguage) override;
    std::string TranslateTextForm(TServerUser& session, const std::string& formText,
                                  const std::string& cacheName) override;
    std::string TranslateXMLForm(TServerUser& session, const std::string& xmlText,
                                 const std::string& cacheName) override;
    int LanguageIndexOfCodeDef(const std::string& code, int defaultIndex) override;
    bool HasComponent() override;
    void SetCurrentLanguage(int index) override;
    void InitLanguages() override;
    // Hands a dictionary file to the translation component. A file that cannot be loaded is
    // logged and left out; the tool goes on with the other dictionaries and its built-in texts.
    void SetLanguageFile(const std::string& fileName) override;
    void DoneLanguages() override;
};

// Installs the real translator as the engine's translator (at application start, before the
// application object sets up its languages). `commandLine` are the program's parameters (without
// the program name): "-MLDEBUG", "-MLDEBUGDLG" and "ML" switch on the diagnostics.
void InstallTranslationEngine(const std::vector<std::string>& commandLine = {});

}  // namespace g3
