// Temporary folders and small fixture dictionaries for the translation tests.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "g3LangFront.h"
#include "g3LangItemSession.h"
#include "u3Utils.h"

namespace langtest {

using testsupport::ReadAll;
using testsupport::WriteAll;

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
inline std::unique_ptr<g3::TItemSession> MakeSession(
    const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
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
        const std::string dir = testsupport::MakeTempDir("g3lang");
        ASSERT_FALSE(dir.empty());
        Dir = dir + "/";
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
