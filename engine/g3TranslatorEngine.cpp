/*
 * Adapts the engine's translation functions to the ITranslator interface. Each override forwards
 * to the matching free function. Form translations pass the session's target and source languages,
 * and XML forms also the configuration directory. InstallTranslationEngine hands over the command
 * line first, then makes one function-static instance the process-wide translator.
 */
#include "g3TranslatorEngine.h"

#include "g3FormTranslate.h"
#include "g3LangFront.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "u3Logger.h"

namespace g3 {

std::string TEngineTranslator::TranslateText(const std::string& key, const std::string& defaultText,
                                             int sourceLanguage, int targetLanguage) {
    return g3::TranslateText(key, defaultText, sourceLanguage, targetLanguage);
}

std::string TEngineTranslator::TranslateTextForm(TServerUser& session, const std::string& formText,
                                                 const std::string& cacheName) {
    return TranslateTextFormFor(session.Language(), session.SourceLanguage(), formText, cacheName);
}

std::string TEngineTranslator::TranslateXMLForm(TServerUser& session, const std::string& xmlText,
                                                const std::string& cacheName) {
    return TranslateXMLFormFor(session.Language(), session.SourceLanguage(), xmlText, cacheName,
                               GetConfigDir());
}

int TEngineTranslator::LanguageIndexOfCodeDef(const std::string& code, int defaultIndex) {
    return g3::LanguageIndexOfCodeDef(code, defaultIndex);
}

bool TEngineTranslator::HasComponent() {
    // True only while MultiLanguage() returns an object.
    return MultiLanguage() != nullptr;
}

void TEngineTranslator::SetCurrentLanguage(int index) {
    g3::SetCurrentLanguage(index);
}

void TEngineTranslator::InitLanguages() {
    InitMultiLanguage();
}

void TEngineTranslator::SetLanguageFile(const std::string& fileName) {
    // Load failures are logged under the application's method name instead of leaving this method.
    // ELangException is caught first so its detail text is appended. Exceptions not derived from
    // std::exception still propagate.
    try {
        SetMultiLanguageFile(fileName);
    } catch (const ELangException& e) {
        u3::LogErrorIn(
            "TServerApplication.SetLanguageFile",
            e.Detail().empty() ? std::string(e.what()) : std::string(e.what()) + " " + e.Detail());
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerApplication.SetLanguageFile", e.what());
    }
}

void TEngineTranslator::DoneLanguages() {
    DoneMultiLanguage();
}

void InstallTranslationEngine(const std::vector<std::string>& commandLine) {
    // Being static, the instance outlives every use of the pointer handed to SetTranslator, and
    // repeated calls reinstall the same object.
    static TEngineTranslator translator;
    SetLangCommandLine(commandLine);
    SetTranslator(&translator);
}

}  // namespace g3
