// Speed of the translation layer: translated look-ups over a large dictionary, a text form of 200
// controls translated on a cache miss, and loading a large ".lgf" file.
// Targets: >= 500,000 look-ups per second over 20,000 rows; a 200-control form under 20 ms;
// loading 20,000 rows under 100 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "g3FormTranslate.h"
#include "g3LangFront.h"
#include "g3TranslatableRegistry.h"
#include "u3Utils.h"

namespace {

// Writes a dictionary of 20,000 rows under four languages to an ".lgf" file in a scratch
// directory, points the multi-language layer at it and registers three control classes. The
// benchmarks then time single look-ups, the translation of a generated form of 201 objects with
// the form caches emptied each round, and the reloading of the file into a new session. All three
// call Fix() first, so the setup runs before their first timed loop and its cost stays outside the
// measurement.
constexpr int kRows = 20000;

// Spreads the keys over 50 panels: row 57 becomes "FormMain.pnl7.ctl57.Caption".
std::string Key(int i) {
    return "FormMain.pnl" + std::to_string(i % 50) + ".ctl" + std::to_string(i) + ".Caption";
}

struct Fixture {
    std::string Dir;
    std::string File;
    // The dictionary is saved before InitMultiLanguage and SetMultiLanguageFile run, so the file
    // exists when the layer is pointed at it.
    Fixture() {
        Dir = testsupport::MakeTempDir("g3langbench");
        if (Dir.empty()) throw std::runtime_error("mkdtemp");
        Dir += "/";
        u3::SetExeFileName(Dir + "e3admin");
        g3::TItemSession s;
        for (const char* name : {"Unilang:", "Unitext:", "English:", "Portuguese:"}) {
            auto c = std::make_unique<g3::TLanguage>();
            c->Name = name;
            c->Tag = std::string("-") + name + ":";
            c->Visible = true;
            s.AddLanguage(std::move(c));
        }
        std::vector<g3::TLanguageWord> rows;
        for (int i = 0; i < kRows; ++i) {
            std::string text = "Text number " + std::to_string(i);
            rows.push_back({Key(i), text, text, "Texto numero " + std::to_string(i)});
        }
        s.AddRows(rows);
        File = Dir + "e3admin.lgf";
        s.SaveToFile(File);
        g3::InitMultiLanguage();
        g3::SetMultiLanguageFile(File);
        g3::RegisterTranslatableClass("Te3_ClientForm", "TCustomForm", "CAPTION HINT", true);
        g3::RegisterTranslatableClass("Te3_Panel", "", "CAPTION HINT");
        g3::RegisterTranslatableClass("Te3_Label", "", "CAPTION HINT");
    }
    ~Fixture() {
        g3::DoneMultiLanguage();
        u3::DeleteDirectory(Dir, true);
    }
};

Fixture& Fix() {
    // A function-local static, built on the first call from any benchmark and destroyed at program
    // exit, when its destructor closes the layer and deletes the directory.
    static Fixture f;
    return f;
}

void BM_TranslateText(benchmark::State& state) {
    Fix();
    int i = 0;
    for (auto _ : state) {
        std::string r = g3::TranslateText(Key(i), "default", 0, 28);
        benchmark::DoNotOptimize(r);
        // 7919 shares no factor with 20,000, so the walk 0, 7919, 15838, 3757, ... touches every
        // row once before it repeats, instead of reading neighbouring keys.
        i = (i + 7919) % kRows;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateText);

std::string Form200() {
    std::string f =
        "{\r\n[\r\nTe3_ClientForm\r\nParent\r\nnil\r\nName\r\nFormMain\r\nCaption\r\nMain\r\n]\r\n";
    for (int p = 0; p < 10; ++p)
        f += "[\r\nTe3_Panel\r\nParent\r\nFormMain\r\nName\r\npnl" + std::to_string(p) +
             "\r\nCaption\r\nsnil\r\nAlign\r\nalTop\r\n]\r\n";
    // The 190 labels are dealt round the ten panels (label 23 goes to pnl3) and stacked 20 apart
    // in Top; with the panels and the form that makes 201 objects.
    for (int i = 0; i < 190; ++i)
        f += "[\r\nTe3_Label\r\nParent\r\npnl" + std::to_string(i % 10) + "\r\nName\r\nctl" +
             std::to_string(i) + "\r\nLeft\r\n8\r\nTop\r\n" + std::to_string(i * 20) +
             "\r\nCaption\r\nText " + std::to_string(i) + "\r\nHint\r\nHint " + std::to_string(i) +
             "\r\n]\r\n";
    f += "}\r\n;\r\n{\r\n}\r\n;\r\n{\r\n}\r\n";
    return f;
}

void BM_TranslateTextForm200(benchmark::State& state) {
    Fix();
    const std::string form = Form200();
    for (auto _ : state) {
        g3::ClearFormCaches();  // every round is a cache miss
        std::string r = g3::TranslateTextFormFor(28, 0, form, "FormMain.tfm");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TranslateTextForm200)->Unit(benchmark::kMillisecond);

void BM_LoadDictionary(benchmark::State& state) {
    Fix();
    for (auto _ : state) {
        g3::TItemSession s;
        s.LoadFromFile(Fix().File);
        benchmark::DoNotOptimize(s.RowCount());
    }
}
BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
