// lgfc: compiles a dictionary source (one "KEY = text" or "KEY@pt = text" a line) into a ".lgf"
// dictionary with the columns "Unilang:" (keys), "Unitext:" (built-in texts), "English:" and
// "Portuguese:". "KEY@en = text" gives the English column another text than the built-in one
// (words looked up by their built-in text, such as names written with "_" for blanks).
//
//   lgfc <source> <output.lgf> [<folder of text forms>...]
//
// With text form folders, every "Caption", "Hint" and combo-box item of every "*.tfm" in them
// that the source does not name yet joins the dictionary under its form key, with the form's own
// text as the built-in and English text; so every window starts with complete keys.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "g3FormTranslate.h"
#include "g3LangItemSession.h"
#include "g3LangUtil.h"

namespace {

struct Entry {
    std::string Key, English, Portuguese;
    std::string OwnEnglish;  // the English column's text when it differs from the built-in
    int Line = 0;
};

bool Fail(const std::string& file, int line, const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    return false;
}

bool ParseSource(const std::string& file, std::vector<Entry>& entries) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(file, 0, "cannot open the file");
    std::map<std::string, std::size_t> index;  // key -> entry (keys compare exactly)
    std::string line;
    int n = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = u3::Trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ok = Fail(file, n, "'=' missing");
            continue;
        }
        std::string key = u3::Trim(line.substr(0, eq));
        std::string text = line.substr(eq + 1);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        std::string lang;
        if (std::size_t at = key.rfind('@'); at != std::string::npos) {
            lang = key.substr(at + 1);
            key = key.substr(0, at);
        }
        if (key.empty()) {
            ok = Fail(file, n, "empty key");
            continue;
        }
        if (lang.empty()) {
            if (index.count(key)) {
                ok = Fail(file, n,
                          "key " + key + " given twice (first on line " +
                              std::to_string(entries[index[key]].Line) + ")");
                continue;
            }
            if (text.empty()) {
                ok = Fail(file, n, "key " + key + " without a text");
                continue;
            }
            index[key] = entries.size();
            entries.push_back(Entry{key, text, std::string(), std::string(), n});
        } else if (lang == "pt") {
            auto it = index.find(key);
            if (it == index.end()) {
                ok = Fail(file, n, "translation of " + key + " before its English text");
                continue;
            }
            if (!entries[it->second].Portuguese.empty()) {
                ok = Fail(file, n, "Portuguese text of " + key + " given twice");
                continue;
            }
            entries[it->second].Portuguese = text;
        } else if (lang == "en") {
            auto it = index.find(key);
            if (it == index.end()) {
                ok = Fail(file, n, "translation of " + key + " before its built-in text");
                continue;
            }
            if (!entries[it->second].OwnEnglish.empty()) {
                ok = Fail(file, n, "English text of " + key + " given twice");
                continue;
            }
            entries[it->second].OwnEnglish = text;
        } else {
            ok = Fail(file, n, "unknown language @" + lang + " (known: pt, en)");
        }
    }
    return ok;
}

std::vector<std::string> FormFiles(const std::string& dir) {
    std::vector<std::string> files;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && g3::lang::Upper(name.substr(name.size() - 4)) == ".TFM")
            files.push_back(dir + "/" + name);
    }
    ::closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

bool IsFormClassName(const std::string& className) {
    std::string up = g3::lang::Upper(className);
    auto ends = [&up](const char* tail) {
        std::string t(tail);
        return up.size() >= t.size() && up.compare(up.size() - t.size(), t.size(), t) == 0;
    };
    return ends("FORM") || ends("FRAME");
}

// Adds the keys of the text forms that the source does not hold yet.
bool AddFormKeys(const std::string& dir, std::vector<Entry>& entries) {
    std::map<std::string, bool> known;
    for (const Entry& e : entries) known[e.Key] = true;
    bool ok = true;
    for (const std::string& file : FormFiles(dir)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto add = [&](const std::string& key, const std::string& text) {
            if (text.empty() || known.count(key)) return;
            known[key] = true;
            entries.push_back(Entry{key, text, std::string(), std::string(), 0});
        };
        try {
            g3::WalkTextForm(
                ss.str(),
                [&](const std::string&, const std::string& property, const std::string& key,
                    const std::string& value) {
                    const std::string up = g3::lang::Upper(property);
                    if (up == "CAPTION" || up == "HINT") add(key, value);
                    if (up == "ITEMSSTRING") g3::ForEachItemKey(key, value, add);
                    return value;
                },
                IsFormClassName);
        } catch (const std::exception& e) {
            // A text form that cannot be read contributes no keys; the window itself reports it.
            std::cerr << file << ": warning: text form not readable, no keys taken: " << e.what()
                      << "\n";
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: lgfc <source> <output.lgf> [<folder of text forms>...]\n";
        return 2;
    }
    std::vector<Entry> entries;
    if (!ParseSource(argv[1], entries)) return 1;
    for (int i = 3; i < argc; ++i)
        if (!AddFormKeys(argv[i], entries)) return 1;
    try {
        g3::TItemSession session;
        for (const char* name : {"Unilang:", "Unitext:", "English:", "Portuguese:"}) {
            auto column = std::make_unique<g3::TLanguage>();
            column->Name = name;
            column->Caption = std::string(name).substr(0, std::string(name).size() - 1);
            column->Tag = "-" + column->Name + ":";
            column->Visible = true;
            session.AddLanguage(std::move(column));
        }
        std::vector<g3::TLanguageWord> rows;
        rows.reserve(entries.size());
        for (const Entry& e : entries)
            rows.push_back(g3::TLanguageWord{
                e.Key, e.English, e.OwnEnglish.empty() ? e.English : e.OwnEnglish, e.Portuguese});
        session.AddRows(rows);
        std::string data;
        session.SaveToStream(data);
        const std::string out = argv[2];
        const std::string tmp = out + ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f.write(data.data(), static_cast<std::streamsize>(data.size()));
            if (!f) throw g3::ELangException("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), out.c_str()) != 0)
            throw g3::ELangException("cannot write " + out);
    } catch (const std::exception& e) {
        std::cerr << "lgfc: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
