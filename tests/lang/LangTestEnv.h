// Temporary folders and small fixture dictionaries for the translation tests.
#pragma once

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "g3LangDialogs.h"
#include "g3LangFront.h"
#include "g3LangItemSession.h"
#include "u3Utils.h"

namespace langtest {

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

// Installed for its lifetime: answers every question with one answer, records what was shown,
// and lets the test play the translator in the word debug dialog.
class TFakeDialogs : public g3::ILangDialogs {
public:
    explicit TFakeDialogs(g3::TLangAnswer answer = g3::TLangAnswer::Cancel) : FAnswer(answer) {
        g3::SetLangDialogs(this);
    }
    ~TFakeDialogs() override { g3::SetLangDialogs(nullptr); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    g3::TLangAnswer AskYesNoCancel(const std::string& title, const std::string& text) override {
        Questions.push_back(title + "|" + text);
        return FAnswer;
    }
    g3::TDebugWordResult ShowDebugWord(const std::string& caption,
                                       const std::vector<std::string>& columnCaptions,
                                       std::vector<std::string>& words) override {
        DebugCaptions.push_back(caption);
        DebugColumns = columnCaptions;
        DebugWords.push_back(words);
        return OnDebugWord ? OnDebugWord(words) : g3::TDebugWordResult::Cancel;
    }
    std::vector<std::string> Errors, Questions, DebugCaptions, DebugColumns;
    std::vector<std::vector<std::string>> DebugWords;
    std::function<g3::TDebugWordResult(std::vector<std::string>&)> OnDebugWord;

private:
    g3::TLangAnswer FAnswer;
};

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
