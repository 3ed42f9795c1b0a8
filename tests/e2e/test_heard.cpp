// What the Orca screen reader says, key by key: the real program on a demo installation run under
// hear (Orca, speech-dispatcher and the program on a virtual display of their own), driven by
// keys alone in each language. A tick heard as its state, the About window read whole and once,
// a backup and the restores (without and with a question, and refused) heard as what they do,
// each text once; each page tab said once as the pages are turned. The steps wait on what Orca says (until:) or on quiet, never for a fixed time.
// Needs root (the program asks for administrator rights) and hear's packages (scripts/setup);
// elsewhere the tests say why they are skipped.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFiles.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "demo-admin";

// One step of a run: its label and the lines Orca spoke (speech only, no key echo).
struct TStep {
    std::string Label;
    std::vector<std::string> Said;
    std::vector<std::string> NotHeard;
};

// A run of hear: its steps by label, and why it could not run or what went wrong.
struct TRun {
    std::string Skip;   // why the run cannot be made here
    std::string Error;  // hear's complaint
    std::vector<TStep> Steps;
    std::string Output;

    const TStep* Find(const std::string& label) const {
        for (const TStep& s : Steps)
            if (s.Label == label) return &s;
        return nullptr;
    }
    // What was said at the step, one line a thing.
    std::string Transcript(const std::string& label) const {
        const TStep* s = Find(label);
        if (!s) return " (no step '" + label + "')";
        std::string out;
        for (const std::string& t : s->Said) out += "\n    " + t;
        return out.empty() ? " (nothing)" : out;
    }
    // How many lines said at the step hold `text`.
    int Count(const std::string& label, const std::string& text) const {
        const TStep* s = Find(label);
        if (!s) return -1;
        return static_cast<int>(
            std::count_if(s->Said.begin(), s->Said.end(),
                          [&](const std::string& t) { return t.find(text) != std::string::npos; }));
    }
    // How many lines said from step `from` to step `to` (both included) hold `text`.
    int CountFromTo(const std::string& from, const std::string& to, const std::string& text) const {
        int n = 0;
        bool in = false;
        for (const TStep& s : Steps) {
            if (s.Label == from) in = true;
            if (in)
                for (const std::string& t : s.Said) n += t.find(text) != std::string::npos;
            if (s.Label == to) break;
        }
        return n;
    }
    std::string TranscriptFromTo(const std::string& from, const std::string& to) const {
        std::string out;
        bool in = false;
        for (const TStep& s : Steps) {
            if (s.Label == from) in = true;
            if (in) out += "\n  [" + s.Label + "]" + Transcript(s.Label);
            if (s.Label == to) break;
        }
        return out;
    }
};

// Why hear cannot run here; empty when it can.
std::string WhyNotHere() {
    if (::geteuid() != 0)
        return "the program asks for administrator rights: hear runs it as root on an "
               "installation of root's";
    if (!fs::exists(E3_HEAR)) return std::string("no hear at ") + E3_HEAR;
    for (const char* program : {"/usr/bin/orca", "/usr/bin/Xvfb", "/usr/bin/xdotool",
                                "/usr/bin/speech-dispatcher", "/usr/bin/espeak-ng"})
        if (!fs::exists(program))
            return std::string("Orca and what it needs are not installed (") + program +
                   " is missing; scripts/setup installs them)";
    return {};
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Runs the steps under hear on the installation `demo`.
TRun Hear(const std::string& demo, const std::string& steps, const std::string& scratch) {
    TRun run;
    run.Skip = WhyNotHere();
    if (!run.Skip.empty()) return run;
    fs::create_directories(scratch);
    const std::string stepsFile = scratch + "/steps", out = scratch + "/out.json",
                      err = scratch + "/err.txt";
    testsupport::WriteAll(stepsFile, steps);
    const std::string cmd = "cd " + Quote(demo) + " && " + Quote(E3_HEAR) +
                            " --no-install --json --no-key-echo --steps " + Quote(stepsFile) +
                            " --step-timeout 120 --keep " + Quote(scratch + "/kept") +
                            " -- bin/e3admin >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(cmd.c_str());
    run.Output = testsupport::ReadAll(out);
    const std::string complaint = testsupport::ReadAll(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.Error = "hear ended with status " + std::to_string(WEXITSTATUS(status)) + ":\n" +
                    complaint.substr(complaint.size() > 4000 ? complaint.size() - 4000 : 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2 &&
        complaint.find("missing") != std::string::npos)
        run.Skip = "hear's packages are missing: " + complaint;
    size_t start = 0;
    while (start < run.Output.size()) {
        size_t end = run.Output.find('\n', start);
        if (end == std::string::npos) end = run.Output.size();
        const QJsonObject o = QJsonDocument::fromJson(
                                  QByteArray::fromStdString(run.Output.substr(start, end - start)))
                                  .object();
        start = end + 1;
        if (o.isEmpty()) continue;
        TStep step;
        step.Label = o["label"].toString().toStdString();
        for (const QJsonValue& v : o["spoken"].toArray()) {
            const QJsonObject line = v.toObject();
            if (line["kind"].toString() == "speech")
                step.Said.push_back(line["text"].toString().simplified().toStdString());
        }
        for (const QJsonValue& v : o["not_heard"].toArray())
            step.NotHeard.push_back(v.toString().toStdString());
        run.Steps.push_back(step);
    }
    return run;
}

}  // namespace

namespace {

// What the program and Orca say in each language, and the keys that differ.
struct TWords {
    const char* Lang;
    const char* HelpKey;  // the Help menu's letter
    const char *Checked, *NotChecked;
    const char *About, *Version, *Hours, *Contacts, *City, *Phone, *Fax, *Mail;
    const char *BackingUp, *Restoring, *Ended, *BackupDone, *RestoreDone, *InUse, *Question;
};
constexpr TWords kWords[] = {
    {"en", "h", "checked", "not checked", "Sobre dialog", "Versão", "Mon-Fri, 9:00-18:00",
     "Customer service contacts", "1200-195 Lisboa", "Tel: +351 21 000 0000",
     "Fax: +351 21 000 0001", "e-Mail: helpdesk@cobaltrine.example",
     "Database is being backed up...", "Database is being restored...",
     "Close the window to see the result.", "Backup complete", "is done successfully",
     "is in use by", "will be overwritten"},
    {"pt", "d", "marcado", "não marcado", "Sobre dialog", "Versão", "Seg-Sex, 9:00-18:00",
     "Contatos do atendimento ao cliente", "1200-195 Lisboa", "Tel.: +351 21 000 0000",
     "Fax: +351 21 000 0001", "E-mail: helpdesk@cobaltrine.example",
     "Fazendo o backup do banco de dados...", "Restaurando o banco de dados...",
     "Feche a janela para ver o resultado.", "Backup concluído", "foi concluída com sucesso",
     "está em uso; quem o usa:", "serão sobrescritos"},
};

const TWords& WordsOf(const std::string& lang) {
    for (const TWords& w : kWords)
        if (lang == w.Lang) return w;
    return kWords[0];
}

// The login to the demo database (or to the production one).
std::string Login(bool demo) {
    return std::string("login: the password | type:") + kPassword +
           "\n"
           "login: Tab to the database choice | Tab\n" +
           (demo ? "login: Down to the demo database | Down\n" : "") +
           "login: Tab to OK | Tab\n"
           "login: Space on OK | space until:frame\n";
}

}  // namespace

namespace {

std::string Until(const std::string& text) {
    return " until:\"" + text + "\"";
}

// From the main window's pages to a button of the backup page (Back up, or Restore after it):
// the page turned to (from the Services or the Export page), the focus on its tab, then Tab
// past Help.
std::string ToBackupButton(const std::string& name, const std::string& turn, bool restore) {
    std::string s = name + ": the Backup page | " + turn + "\n";
    s += name + ": Tab to Help | Tab\n";
    s += name + ": Tab to Back up | Tab\n";
    if (restore) s += name + ": Tab to Restore | Tab\n";
    return s;
}

// A job of the log window, from the Space that opens it (the focus on the page's button) to the
// answer of its message; `choice` keys choose the database, `answer` the keys that answer the
// question before a production backup is restored, `end` what its message says.
std::string LogJob(const std::string& name, const TWords& w, const std::string& end,
                   const std::string& choice = {}, const std::string& answer = {}) {
    std::string s = name + ": Space opens the log window | space until:dialog\n";
    if (!choice.empty()) s += name + ": the database | " + choice + "\n";
    s += name + ": Tab to Start | Tab\n";
    if (answer.empty()) {
        s += name + ": Space on Start | space" + Until(w.Ended) + "\n";
    } else {
        s += name + ": Space on Start | space" + Until(w.Question) + "\n";
        s += name + ": the answer | " + answer + Until(w.Ended) + "\n";
    }
    s += name + ": Escape closes the window | Escape" + Until(end) + "\n";
    s += name + ": Return on the message | Return\n";
    return s;
}

// The pages of the main window walked through, in the order of their tabs (the same words in
// each language); the last one, the settings, is left out.
constexpr const char* kPages[] = {"Serviços",    "Backup",    "Exportar", "Importar",
                                  "Usuários", "Desbloquear", "Histórico", "Estados"};
constexpr int kPageCount = static_cast<int>(sizeof kPages / sizeof kPages[0]);

std::string TabStep(bool forward, int page) {
    return std::string("tabs: Ctrl+") + (forward ? "PageDown" : "PageUp") + " to " + kPages[page];
}

// From the page bar on the first page, one page at a time to the last walked (forward); or back
// from there to the second.
std::string TabWalk(bool forward) {
    std::string s;
    if (forward)
        for (int page = 1; page < kPageCount; ++page) s += TabStep(true, page) + " | ctrl+Next\n";
    else
        for (int page = kPageCount - 2; page >= 1; --page)
            s += TabStep(false, page) + " | ctrl+Prior\n";
    return s;
}

// The runs of one language on one installation: A (a fresh one) opens the About window, ticks
// an application for export, backs the demo database up and restores it (no question), and backs
// the production database up; B, logged in to the production database while this process holds
// the demo database, restores the demo backup (refused); C turns the pages one by one and back,
// and restores the production backup (the question answered Yes).
struct TRuns {
    std::string Skip, Error;
    TRun A, B, C;
};

// Moves the backups whose names hold `kind` (".demo.", ".prod.") from one folder to another.
void MoveBackups(const std::string& from, const std::string& to, const std::string& kind) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& e : fs::directory_iterator(from, ec))
        if (e.path().filename().string().find(kind) != std::string::npos)
            fs::rename(e.path(), fs::path(to) / e.path().filename(), ec);
}

TRuns MakeRuns(const std::string& lang) {
    TRuns runs;
    runs.Skip = WhyNotHere();
    if (!runs.Skip.empty()) return runs;
    static testsupport::TempDir tmp("e3heard");
    const std::string root = tmp / lang, demo = root + "/demo";
    fs::create_directories(root);
    if (e2efiles::MakeDemoWith(demo, kPassword).empty()) {
        runs.Error = "make-demo failed";
        return runs;
    }
    const std::string suite = demo + "/suite/suite.ini";
    std::string ini = testsupport::ReadAll(suite);
    const std::string key = "Default Language=en";
    if (ini.find(key) == std::string::npos) {
        runs.Error = "the demo's suite.ini names no default language";
        return runs;
    }
    ini.replace(ini.find(key), key.size(), "Default Language=" + lang);
    testsupport::WriteAll(suite, ini);
    const TWords& w = WordsOf(lang);

    std::string a = Login(true);
    a += std::string("about: Alt held, the Help menu | hold:alt+") + w.HelpKey + "\n";
    a += "about: Down to About | Down\n";
    a += "about: Return opens the About window | Return until:dialog\n";
    a += "about: Escape closes it | Escape\n";
    a += "tick: Ctrl+PageDown twice (the Export page) | ctrl+Next quiet ctrl+Next\n";
    a += "tick: Shift+Tab to the applications | shift+Tab\n";
    a += "tick: Down to an application | Down\n";
    a += "tick: Space ticks it | space\n";
    a += "tick: Down to the next one | Down\n";
    a += "tick: Up to the ticked one | Up\n";
    a += "tick: Space unticks it | space\n";
    a += ToBackupButton("backup", "ctrl+Prior", false);
    a += LogJob("backup", w, w.BackupDone);
    a += ToBackupButton("restore", "ctrl+Next quiet ctrl+Prior", true);
    a += LogJob("restore", w, w.RestoreDone);
    a += ToBackupButton("prod", "ctrl+Next quiet ctrl+Prior", false);
    a += LogJob("prod", w, w.BackupDone, "Down");
    runs.A = Hear(demo, a, root + "/a");
    if (!runs.A.Skip.empty() || !runs.A.Error.empty()) return runs;

    // B: the demo backup alone, the demo database held by this process.
    MoveBackups(demo + "/backup", root + "/aside", ".prod.");
    {
        const std::string db = demo + "/data/db/forms_demo.fdb";
        const int holder = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
        if (holder < 0 || ::flock(holder, LOCK_EX | LOCK_NB) != 0) {
            runs.Error = "the demo database could not be held";
            if (holder >= 0) ::close(holder);
            return runs;
        }
        std::string b = Login(false);
        b += ToBackupButton("refused", "ctrl+Next", true);
        b += "refused: Space opens the log window | space until:dialog\n";
        b += "refused: Tab to Start | Tab\n";
        b += std::string("refused: Space on Start | space") + Until(w.InUse) + "\n";
        b += "refused: Return on the message | Return\n";
        runs.B = Hear(demo, b, root + "/b");
        ::close(holder);
    }
    if (!runs.B.Skip.empty() || !runs.B.Error.empty()) return runs;

    // C: the production backup alone.
    MoveBackups(demo + "/backup", root + "/demo-aside", ".demo.");
    MoveBackups(root + "/aside", demo + "/backup", ".prod.");
    std::string c = Login(true);
    c += TabWalk(true);
    c += TabWalk(false);
    c += "question: Tab to Help | Tab\n"
         "question: Tab to Back up | Tab\n"
         "question: Tab to Restore | Tab\n";
    // The question starts on its safe answer, Cancel: Shift+Tab to Yes.
    c += LogJob("question", w, w.RestoreDone, {}, "shift+Tab quiet Return");
    runs.C = Hear(demo, c, root + "/c");
    return runs;
}

const TRuns& RunsOf(const std::string& lang) {
    static std::map<std::string, TRuns> runs;
    auto it = runs.find(lang);
    if (it == runs.end()) it = runs.emplace(lang, MakeRuns(lang)).first;
    return it->second;
}

// A line as said, without Orca's role word for an announcement and the final full stop.
std::string Plain(std::string t) {
    const std::string role = "notification ";
    if (t.rfind(role, 0) == 0) t = t.substr(role.size());
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
    return t;
}

int CountPlain(const TRun& run, const std::string& label, const std::string& text) {
    const TStep* s = run.Find(label);
    if (!s) return -1;
    return static_cast<int>(std::count_if(s->Said.begin(), s->Said.end(),
                                          [&](const std::string& t) { return Plain(t) == text; }));
}

class Heard : public testing::TestWithParam<std::string> {
protected:
    // The run, or why the test does not go on.
    const TRun* Run(char which) {
        const TRuns& runs = RunsOf(GetParam());
        if (!runs.Skip.empty()) return nullptr;
        EXPECT_EQ(runs.Error, "");
        const TRun& run = which == 'A' ? runs.A : which == 'B' ? runs.B : runs.C;
        if (!run.Skip.empty()) return nullptr;
        EXPECT_EQ(run.Error, "") << run.Output;
        return run.Steps.empty() ? nullptr : &run;
    }
    void SetUp() override {
        const TRuns& runs = RunsOf(GetParam());
        if (!runs.Skip.empty()) GTEST_SKIP() << runs.Skip;
        for (const TRun* run : {&runs.A, &runs.B, &runs.C})
            if (!run->Skip.empty()) GTEST_SKIP() << run->Skip;
    }
};

// Space on an application of the export list says the tick's new state, once, in the session's
// words; a row arrived at says its tick's state.
TEST_P(Heard, ATickIsHeardAsItsState) {
    const TRun* run = Run('A');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    EXPECT_EQ(CountPlain(*run, "tick: Down to an application", w.NotChecked), 1)
        << run->Transcript("tick: Down to an application");
    EXPECT_EQ(CountPlain(*run, "tick: Space ticks it", w.Checked), 1)
        << run->Transcript("tick: Space ticks it");
    EXPECT_EQ(CountPlain(*run, "tick: Down to the next one", w.NotChecked), 1)
        << run->Transcript("tick: Down to the next one");
    EXPECT_EQ(CountPlain(*run, "tick: Up to the ticked one", w.Checked), 1)
        << run->Transcript("tick: Up to the ticked one");
    EXPECT_EQ(CountPlain(*run, "tick: Space unticks it", w.NotChecked), 1)
        << run->Transcript("tick: Space unticks it");
    // Said once, as the tick's: not again as a change of the row's values.
    for (const char* step : {"tick: Space ticks it", "tick: Space unticks it"})
        EXPECT_EQ(run->Find(step) ? run->Find(step)->Said.size() : 0u, 1u) << run->Transcript(step);
}

// The About window says as it opens every line it shows, once, in order.
TEST_P(Heard, TheAboutWindowIsReadWholeOnceInOrder) {
    const TRun* run = Run('A');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    const std::string label = "about: Return opens the About window";
    const TStep* step = run->Find(label);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(run->Count(label, w.About), 1) << run->Transcript(label);
    std::string all;
    for (const std::string& t : step->Said) all += t + "\n";
    size_t at = 0;
    for (const char* part : {"Server Manager", w.Version, "Cobaltrine Filing Suite", w.Hours,
                             w.Contacts, "Rua das Flores 112", w.City, w.Phone, w.Fax, w.Mail}) {
        EXPECT_EQ(run->Count(label, part), 1) << part << run->Transcript(label);
        const size_t found = all.find(part, at);
        EXPECT_NE(found, std::string::npos)
            << "'" << part << "' not heard in order" << run->Transcript(label);
        if (found != std::string::npos) at = found;
    }
}

// A backup says that it backs up and how to see its result, each once, and its result once.
TEST_P(Heard, ABackupSaysWhatItDoesOnce) {
    const TRun* run = Run('A');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    for (const char* job : {"backup", "prod"}) {
        const std::string from = std::string(job) + ": Space opens the log window",
                          to = std::string(job) + ": Return on the message";
        const std::string heard = run->TranscriptFromTo(from, to);
        EXPECT_EQ(run->CountFromTo(from, to, w.BackingUp), 1) << job << heard;
        EXPECT_EQ(run->CountFromTo(from, to, w.Ended), 1) << job << heard;
        EXPECT_EQ(run->CountFromTo(from, to, w.BackupDone), 1) << job << heard;
    }
}

// A restore that asks nothing (a demo backup) says that it restores, then how to see its
// result, each once, and its result once.
TEST_P(Heard, ARestoreWithoutAQuestionSaysWhatItDoesOnce) {
    const TRun* run = Run('A');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    const std::string from = "restore: Space opens the log window",
                      to = "restore: Return on the message";
    const std::string heard = run->TranscriptFromTo(from, to);
    EXPECT_EQ(run->CountFromTo(from, to, w.Restoring), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, to, w.Ended), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, to, w.RestoreDone), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, "restore: Space on Start", w.Restoring), 1)
        << "the restore was not said as it started" << heard;
}

// A restore refused because another program holds the database says the refusal, and nothing of
// a restore.
TEST_P(Heard, ARefusedRestoreSaysOnlyTheRefusal) {
    const TRun* run = Run('B');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    const std::string from = "refused: Space opens the log window",
                      to = "refused: Return on the message";
    const std::string heard = run->TranscriptFromTo(from, to);
    EXPECT_EQ(run->CountFromTo(from, to, w.Restoring), 0) << heard;
    EXPECT_EQ(run->CountFromTo(from, to, w.InUse), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, to, w.RestoreDone), 0) << heard;
}

// A restore of a production backup asks first; the answer Yes says that it restores, then how to
// see its result, each once, and its result once.
TEST_P(Heard, ARestoreWithAQuestionSaysWhatItDoesOnce) {
    const TRun* run = Run('C');
    ASSERT_NE(run, nullptr);
    const TWords& w = WordsOf(GetParam());
    const std::string from = "question: Space opens the log window",
                      to = "question: Return on the message";
    const std::string heard = run->TranscriptFromTo(from, to);
    EXPECT_EQ(run->CountFromTo(from, "question: Space on Start", w.Question), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, "question: Space on Start", w.Restoring), 0)
        << "the restore was said before the question was answered" << heard;
    // Said once, also when the job holds the program up as Orca comes to ask about it.
    EXPECT_EQ(run->CountFromTo(from, to, w.Restoring), 1) << heard;
    // The hint is announced once, and not read again with the window as it has the focus back
    // after the question.
    EXPECT_EQ(run->CountFromTo(from, to, w.Ended), 1) << heard;
    EXPECT_EQ(run->CountFromTo(from, to, w.RestoreDone), 1) << heard;
}

// Each page turned to with Ctrl+PageDown or Ctrl+PageUp says its tab, once.
TEST_P(Heard, EachPageTabIsSaidOnce) {
    const TRun* run = Run('C');
    ASSERT_NE(run, nullptr);
    for (bool forward : {true, false})
        for (int page = 1; page < (forward ? kPageCount : kPageCount - 1); ++page) {
            const std::string label = TabStep(forward, page);
            EXPECT_EQ(run->Count(label, std::string(kPages[page]) + " page tab"), 1)
                << label << run->Transcript(label);
        }
}

INSTANTIATE_TEST_SUITE_P(Languages, Heard, testing::Values(std::string("en"), std::string("pt")),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
