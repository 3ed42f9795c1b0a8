// Session messages, dictionary words and the process-wide cache of translated words.
#include <map>
#include <mutex>

#include "g3ClientConsts.h"
#include "g3Paths.h"
#include "g3Serv.h"
#include "g3Translator.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace g3 {

namespace {

// Target language -> (key upper-cased -> translated word). One translation per key and language
// for the life of the process; reads and writes under one lock, which also serialises the
// translation engine for the words it translates.
struct TWordCache {
    // Held for every read and write of Languages, and through each translation DictionaryWord
    // makes, so calls to the translator from there run one at a time.
    std::mutex Lock;
    std::map<int, std::map<std::string, std::string>> Languages;
};

// A function-local static, so the cache is built on first use and every caller shares the same
// one.
TWordCache& WordCache() {
    static TWordCache cache;
    return cache;
}

}  // namespace

// Empties all languages at once; later DictionaryWord calls translate again and refill the cache.
void ClearWordCache() {
    TWordCache& cache = WordCache();
    std::lock_guard<std::mutex> g(cache.Lock);
    cache.Languages.clear();
}

// Flags pick what is translated: 1 the title, 2 the text (only when key is not empty), 4 the check
// text. The buttons are always translated.
void TServerUser::TranslateMessage(const std::string& key, std::string& title, int flags,
                                   std::string& buttons, std::string& checkText,
                                   std::string& text) {
    ITranslator& tr = GetTranslator();
    const int source = fSourceLanguage;
    const int target = fLanguage;
    if (flags & 1) title = tr.TranslateText("SRC.MSG.Title." + title, title, source, target);
    if ((flags & 2) && !key.empty())
        text = tr.TranslateText("SRC.MSG." + key, text, source, target);
    if (flags & 4)
        checkText = tr.TranslateText("SRC.MSG." + key + ".Check", checkText, source, target);
    std::string result;
    std::size_t start = 0;
    // Each comma-separated caption is translated alone and the results are joined with commas
    // again. For example, "Yes,No" looks up "SRC.MSG.Button.Yes" and "SRC.MSG.Button.No". An empty
    // list still translates one empty caption.
    for (;;) {
        std::size_t comma = buttons.find(',', start);
        std::string button =
            buttons.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (start > 0) result += ",";
        result += tr.TranslateText("SRC.MSG.Button." + button, button, source, target);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    buttons = result;
}

void TServerUser::ShowMessage(const std::string& key, std::string title, std::string text,
                              std::string checkText, std::string buttons,
                              const std::string& callbackEvent, int flags) {
    // Bit 4 is cleared, so the check text of a shown message goes out as given.
    TranslateMessage(key, title, flags & ~4, buttons, checkText, text);
    // The client gets a five-item array in this order: title, text, check text, buttons, callback
    // event.
    SetOutput(client::ShowMessage, TVariant{title, text, checkText, buttons, callbackEvent});
}

std::string TServerUser::DictionaryWord(const std::string& key, const std::string& defaultText) {
    try {
        // Returns the default without touching the cache when there is no translator or the target
        // language is the source language.
        if (!HasTranslationComponent() || fLanguage == fSourceLanguage) return defaultText;
        const std::string fullKey = "SRC." + key;
        TWordCache& cache = WordCache();
        std::lock_guard<std::mutex> g(cache.Lock);
        auto& words = cache.Languages[fLanguage];
        fWordCacheSlot = fLanguage;
        // Keys are stored upper-cased, so keys that differ only in case share one cached
        // translation.
        const std::string upper = u3::UpperCase(fullKey);
        auto it = words.find(upper);
        if (it != words.end()) return it->second;
        std::string word =
            GetTranslator().TranslateText(fullKey, defaultText, fSourceLanguage, fLanguage);
        // The first translation of a key stays for the life of the process, or until
        // ClearWordCache.
        words.emplace(upper, word);
        return word;
    } catch (const std::exception& e) {
        u3::LogErrorIn("DictionaryWord", e.what());
        return defaultText;
    }
}

std::string TServerUser::TranslateText(const std::string& text, int sourceLanguage,
                                       int targetLanguage) {
    if (!HasTranslationComponent()) return text;
    return GetTranslator().TranslateText(text, text, sourceLanguage, targetLanguage);
}

std::string TServerUser::TranslateWord(const std::string& text) {
    // A word is looked up by its text with the blanks written "_"; the key is no text to show,
    // so a word without a translation shows as it stands.
    if (!HasTranslationComponent()) return text;
    const std::string key = u3::SpacesToUnderscores(text);
    // The source language is fixed at 1 here rather than taken from fSourceLanguage.
    const std::string word = GetTranslator().TranslateText(key, text, 1, fLanguage);
    // A result equal to the key means the key came back untranslated, so the original text with
    // its blanks is shown.
    return word == key ? text : word;
}

void TServerUser::SetLanguage(int index) {
    if (index == fLanguage) return;
    fLanguage = index;
    // Marks the cache slot as unset until DictionaryWord runs for the new language.
    fWordCacheSlot = -1;
}

std::string TServerUser::GetDescription() {
    std::string d = fUID + "=" + GetConfigFileName() + "\r\n";
    if (!fClientInfo.IPAddress.empty()) d += "IP Address: " + fClientInfo.IPAddress + "\r\n";
    if (!fClientInfo.DomainName.empty())
        d += "Windows domain: " + fClientInfo.DomainName + "\\" + fClientInfo.UserName;
    else
        d += "User login: " + fClientInfo.UserName;
    return d;
}

}  // namespace g3
