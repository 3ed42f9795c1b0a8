// The session's words for the code below it.
#include "u3Words.h"

#include <memory>
#include <mutex>
#include <utility>

namespace u3 {

namespace {

// A function-local static is made on first use, so the lock exists before any caller touches it.
std::mutex& LookupLock() {
    static std::mutex m;
    return m;
}

// Shared, so that a word asked on another thread while the look-up is replaced uses the one it
// took.
std::shared_ptr<const TWordLookup>& Lookup() {
    static std::shared_ptr<const TWordLookup> lookup;
    return lookup;
}

}  // namespace

void SetWordLookup(TWordLookup lookup) {
    std::shared_ptr<const TWordLookup> next;
    // An empty function stores nullptr, after which every Word returns its built-in text. The
    // pointer is made outside the lock, so the lock covers only the swap.
    if (lookup) next = std::make_shared<const TWordLookup>(std::move(lookup));
    std::lock_guard<std::mutex> guard(LookupLock());
    Lookup() = std::move(next);
}

std::string Word(const std::string& key, const std::string& text) {
    std::shared_ptr<const TWordLookup> lookup;
    {
        std::lock_guard<std::mutex> guard(LookupLock());
        // The pointer is copied under the lock and called outside it, so a replacement during the
        // call leaves this copy alive.
        lookup = Lookup();
    }
    if (!lookup) return text;
    try {
        std::string word = (*lookup)(key, text);
        // An empty answer, like a throwing look-up, gives the built-in text.
        return word.empty() ? text : word;
    } catch (...) {
        return text;
    }
}

std::string Word(const std::string& key, const std::string& text,
                 std::initializer_list<std::string> args) {
    return FillIn(Word(key, text), args);
}

std::string FillIn(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string result;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only "%s" is replaced; a lone "%" is copied as it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (arg != args.end()) {
                const std::string& value = *arg++;
                result += value;
                // "Failed: %s." with "No file." gives "Failed: No file.", but an ellipsis after
                // "%s" is kept whole.
                if (!value.empty() && value.back() == '.' && i + 2 < pattern.size() &&
                    pattern[i + 2] == '.' && (i + 3 == pattern.size() || pattern[i + 3] != '.'))
                    ++i;  // the pattern's own full stop
            }
            // Skips the 's'. When the arguments have run out, the "%s" is dropped.
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

}  // namespace u3
