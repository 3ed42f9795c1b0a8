// Fuzz target: the dictionary imports merging any file into a session of two columns and three
// rows. An input that starts like a ZIP archive is imported as a workbook (the duplicates
// question answered by the input's last byte), any other as the lines of the text exchange.
// Whatever merges keeps the session's invariants and saves to a stream that loads again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "g3LangDialogs.h"
#include "g3LangItemSession.h"
#include "g3LangUtil.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace {

struct TAnswers : g3::ILangDialogs {
    g3::TLangAnswer Answer = g3::TLangAnswer::Cancel;
    void ShowError(const std::string&) override {}
    g3::TLangAnswer AskYesNoCancel(const std::string&, const std::string&) override {
        return Answer;
    }
    g3::TDebugWordResult ShowDebugWord(const std::string&, const std::vector<std::string>&,
                                       std::vector<std::string>&) override {
        return g3::TDebugWordResult::Cancel;
    }
};

TAnswers gAnswers;

void Cleanup() {
    g3::SetLangDialogs(nullptr);
}

std::unique_ptr<g3::TItemSession> Session() {
    auto s = std::make_unique<g3::TItemSession>();
    for (const char* name : {"UniLang:", "English:"}) {
        auto c = std::make_unique<g3::TLanguage>();
        c->Name = name;
        c->Caption = name;
        c->Tag = "-" + std::string(name) + ":>";
        c->Visible = true;
        s->AddLanguage(std::move(c));
    }
    for (const char* key : {"KEY1", "KEY2", "KEY1"}) s->AddRow(g3::TLanguageWord{key, "Text"});
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& root = fuzzsupport::TempFolder();
    u3::SetExeFileName(root + "/e3admin");
    u3::AppLogger().SetFileName(root + "/e3admin_ext.log");
    u3::AppLogger().SetLevel(0);
    g3::SetLangDialogs(&gAnswers);
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = Session();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        const std::string file = fuzzsupport::TempFolder() + "/in.xlsx";
        fuzzsupport::WriteFile(file, bytes);
        gAnswers.Answer = static_cast<g3::TLangAnswer>(data[size - 1] % 3);
        try {
            s->ImportFromExcel(file);
        } catch (const g3::ELangException&) {
        }
    } else {
        s->ImportTextLines(u3::SplitLines(bytes));
    }
    try {
        s->CheckInvariants();
    } catch (const g3::ELangException& e) {
        fuzzsupport::Fail("the merged session keeps its invariants", e.what());
    }
    std::string saved;
    s->SaveToStreamWide(saved);
    g3::TItemSession back;
    back.LoadAllFromStream(saved);
    std::string again;
    back.SaveToStreamWide(again);
    fuzzsupport::Check(again == saved, "save, load, save", saved + "\n----\n" + again);
    return 0;
}
