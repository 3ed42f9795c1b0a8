// Temporary folders and small fixture dictionaries for the translation tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "g3LangFront.h"
#include "g3LangItemSession.h"
#include "u3Utils.h"

namespace langtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::unique_ptr<g3::TLanguage> Column(const std::string& name, bool remark = false) {
    auto c = std::make_unique<g3::TLanguage>();
    c->Name = name;
    c->Caption = name.substr(0, name.size() > 1 ? name.size() - 1 : 0);
    c->Tag = "-" + name + ":";
    c->Visible = true;
    c->Remark = remark;
    return c;
}

// A session with the given columns and rows (one text per column, "" for none).
inline std::unique_ptr<g3::TItemSession> MakeSession(const std::vector<std::string>& columns,
                                                     const std::vector<std::vector<std::string>>& rows) {
    auto s = std::make_unique<g3::TItemSession>();
    for (const auto& c : columns) s->AddLanguage(Column(c));
    for (const auto& r : rows) s->AddRow(g3::TLanguageWord(r.begin(), r.end()));
    return s;
}

// A fresh temporary folder; the executable's path points into it; the translation state is
// reset before and after.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/g3lang.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = std::string(tmpl) + "/";
        u3::SetExeFileName(Dir + "e3admin");
        Reset();
    }
    void TearDown() override {
        Reset();
        u3::SetExeFileName("");
        u3::DeleteDirectory(Dir, true);
    }
    static void Reset() {
        g3::DoneMultiLanguage();
        g3::LangSession().Clear();
        g3::SetLangCommandLine({});
    }
    // Saves a dictionary file in the folder; returns its path.
    std::string SaveDict(const std::string& name, const std::vector<std::string>& columns,
                         const std::vector<std::vector<std::string>>& rows) {
        auto s = MakeSession(columns, rows);
        s->SaveToFile(Dir + name);
        return Dir + name;
    }
    std::string Dir;
};

}  // namespace langtest
