// Translation hook of the server half of the GUI engine.
//
// Session code (dictionary words, forms sent to the client) translates through the
// process-wide translator. Until a real translator is installed the built-in one answers
// the default text for words and the form text unchanged for forms.
#pragma once

#include <string>

namespace g3 {

class TServerUser;

class ITranslator {
public:
    virtual ~ITranslator() = default;

    // Text of `key` in `targetLanguage`; `defaultText` when there is no translation.
    virtual std::string TranslateText(const std::string& key, const std::string& defaultText,
                                      int sourceLanguage, int targetLanguage) = 0;

    // A text form translated for the session's language; `cacheName` names the form in the
    // translation cache.
    virtual std::string TranslateTextForm(TServerUser& session, const std::string& formText,
                                          const std::string& cacheName) = 0;

    // Hooks with neutral defaults, so that a translator overrides only what it has.
    // An XML form translated for the session's language (unchanged by default).
    virtual std::string TranslateXMLForm(TServerUser& session, const std::string& xmlText,
                                         const std::string& cacheName) {
        (void)session;
        (void)cacheName;
        return xmlText;
    }
    // Index of a two-letter language code in the language table; `defaultIndex` when unknown.
    virtual int LanguageIndexOfCodeDef(const std::string& code, int defaultIndex) {
        (void)code;
        return defaultIndex;
    }
    // True while the translation component exists (between InitLanguages and DoneLanguages of
    // the real translator); sessions answer their defaults without asking otherwise.
    virtual bool HasComponent() { return true; }
    // Makes `index` the process's current language.
    virtual void SetCurrentLanguage(int index) { (void)index; }
    // The application object's language set-up: create the translation objects, hand over a
    // dictionary file, free them again.
    virtual void InitLanguages() {}
    virtual void SetLanguageFile(const std::string& fileName) { (void)fileName; }
    virtual void DoneLanguages() {}
};

// The built-in translator: default text, forms unchanged.
class TDefaultTranslator : public ITranslator {
public:
    std::string TranslateText(const std::string& key, const std::string& defaultText,
                              int sourceLanguage, int targetLanguage) override {
        (void)key;
        (void)sourceLanguage;
        (void)targetLanguage;
        return defaultText;
    }
    std::string TranslateTextForm(TServerUser& session, const std::string& formText,
                                  const std::string& cacheName) override {
        (void)session;
        (void)cacheName;
        return formText;
    }
};

namespace detail {
inline TDefaultTranslator& DefaultTranslator() {
    static TDefaultTranslator instance;
    return instance;
}
inline ITranslator*& CurrentTranslator() {
    static ITranslator* current = nullptr;
    return current;
}
}  // namespace detail

// Installs `translator` as the process-wide translator (nullptr restores the built-in one).
// The caller keeps ownership; the translator must outlive its use.
inline void SetTranslator(ITranslator* translator) {
    detail::CurrentTranslator() = translator;
}

// True while a translator other than the built-in one is installed.
inline bool HasTranslator() {
    return detail::CurrentTranslator() != nullptr;
}

// True while a translator is installed and its translation component exists.
inline bool HasTranslationComponent() {
    return detail::CurrentTranslator() != nullptr && detail::CurrentTranslator()->HasComponent();
}

// The process-wide translator; never null.
inline ITranslator& GetTranslator() {
    ITranslator* t = detail::CurrentTranslator();
    return t ? *t : detail::DefaultTranslator();
}

}  // namespace g3
