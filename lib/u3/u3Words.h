// The words that code below the session says to the user (the reasons of refusals and errors of
// the database layer and the jobs): asked by their dictionary key and built-in English text, and
// answered in the session's language by the look-up the session installs. Without one (tools,
// tests, a process without a session) every word is its built-in text.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace u3 {

// Answers the text of a key ("<Unit>.<Name>", the key of the session's code texts) in the
// session's language; the built-in `text` where it has none.
using TWordLookup = std::function<std::string(const std::string& key, const std::string& text)>;

// Installs the look-up (the session installs its dictionary); nullptr removes it. Safe beside
// threads that ask for words.
void SetWordLookup(TWordLookup lookup);

// The word of `key` in the session's language: the installed look-up's answer, else (no look-up,
// an empty answer or a failing look-up) the built-in `text`.
std::string Word(const std::string& key, const std::string& text);

// The word of `key` with each "%s" replaced by the next of `args` in order (a "%s" beyond them
// is left out), as FillIn does.
std::string Word(const std::string& key, const std::string& text,
                 std::initializer_list<std::string> args);

// `pattern` with each "%s" replaced by the next of `args` in order (a "%s" beyond them is left
// out). A sentence put in where the pattern ends one itself keeps one full stop: an argument
// that ends with "." is not followed by the pattern's own "." after it.
std::string FillIn(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace u3
