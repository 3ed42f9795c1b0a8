// The engine's file and folder dialogs, answered offscreen through the modal driver, and the
// checked open dialog with its attachment checks.
#include <deque>
#include <filesystem>
#include <sstream>

#include "ClientTestEnv.h"
#include "TextForms.h"
#include "g3Dialog.h"

namespace {

// Answers the file and folder dialogs from queues: an empty answer cancels.
class TDialogDriver : public e3test::TTestModalDriver {
public:
    // Each entry is the file list that one dialog run returns, taken from the front; an empty
    // entry, or an empty queue, makes that run a cancel.
    std::deque<std::vector<std::string>> Choices;
    // Every request is copied here before it is answered, cancelled runs included, so tests can
    // check the filter and options each run was given.
    std::vector<vcl::TFileDialogRequest> Opened;
    // One entry per BrowseFolder call, taken from the front; an empty string cancels that call.
    std::deque<std::string> Folders;
    bool OpenFileDialog(vcl::TFileDialogRequest& req) override {
        Opened.push_back(req);
        // A cancelling entry is still popped, so the next run takes the next answer; with the
        // queue empty there is nothing to pop and every further run cancels.
        if (Choices.empty() || Choices.front().empty()) {
            if (!Choices.empty()) Choices.pop_front();
            return false;
        }
        req.Files = Choices.front();
        // FileName gets the first chosen file, so a single-selection caller that reads only
        // FileName sees the same choice as Files.
        req.FileName = req.Files.front();
        Choices.pop_front();
        return true;
    }
    // The save dialog shares the open dialog's queues and record, so a test queues save answers in
    // Choices and finds the requests in Opened.
    bool SaveFileDialog(vcl::TFileDialogRequest& req) override { return OpenFileDialog(req); }
    bool BrowseFolder(std::string& folder, const std::string& title) override {
        // Title and starting folder are recorded before the answer is chosen, so they are kept on
        // a cancel too.
        LastTitle = title;
        LastStart = folder;
        if (Folders.empty() || Folders.front().empty()) {
            if (!Folders.empty()) Folders.pop_front();
            return false;
        }
        // The folder is written back only when an answer is taken; on a cancel the caller's value
        // is left as it was, which is why the cancelled run in SaveDialogAndFolderDialog reports
        // "/kept".
        folder = Folders.front();
        Folders.pop_front();
        return true;
    }
    std::string LastTitle, LastStart;
};

// Installs the queued dialog driver and opens a backup form as the current form. Two callbacks
// flatten their inputs into Seen, so each test compares one string per callback.
class FileDialogs : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The queued driver answers every dialog for the whole test; TearDown puts back the base
        // fixture's Driver.
        vcl::SetModalDriver(&Files);
        InitSession();
        WriteForm("FormBackup", e3test::BackupForm());
        e3test::ApplyReply({{"Client._CreateForm", "FormBackup"}});
        // The current form is where _Execute records the callback name, which the first test reads
        // from its EventMap.
        Client->SetCurrentForm(Client->Forms().Items.at(0).second);
        Session->RegisterProcedure("cbFiles", [this](g3::TServerUser& s) {
            // One entry per call, shaped "ModalResult|Files|FilterIndex|FileSize", for example
            // "1|<Dir>/a.txt|2|1234".
            Seen.push_back(s.GetInputString("ModalResult") + "|" + s.GetInputString("Files") + "|" +
                           s.GetInputString("FilterIndex") + "|" + s.GetInputString("FileSize"));
        });
        Session->RegisterProcedure("cbDir", [this](g3::TServerUser& s) {
            Seen.push_back(s.GetInputString("ModalResult") + "|" + s.GetInputString("Directory"));
        });
        // The chosen files live under the fixture's Root, and the folder must exist before File()
        // writes into it.
        Dir = Root + "/data";
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        // Files is a member that is destroyed with the fixture, so the base driver is put back
        // first and no dialog is left pointing at it.
        vcl::SetModalDriver(&Driver);
        ClientTest::TearDown();
    }
    void Apply(const std::string& target, const std::string& value) {
        e3test::ApplyReply({{target, value}});
    }
    std::string File(const std::string& name, const std::string& bytes) {
        // Writes the given bytes under Dir and returns the full path, which is the form the dialog
        // hands back as a chosen file.
        e3test::WriteAll(Dir + "/" + name, bytes);
        return Dir + "/" + name;
    }
    // The messages shown so far, as "title: text".
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        // Files.Messages collects what the driver was asked to show, in order; Shown joins each
        // title and text so one string compares a whole message.
        for (const auto& m : Files.Messages) out.push_back(m.Title + ": " + m.Text);
        return out;
    }
    TDialogDriver Files;
    std::vector<std::string> Seen;
    std::string Dir;
};

// A minimal PDF with a catalog, a page tree and one page with a 595 x 842 point media box, and no
// cross-reference table; WithTable appends one.
const std::string kA4Pdf =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /MediaBox [0 0 595 842] >>\nendobj\n";

// Appends a cross-reference table and trailer to a PDF body. Each object's offset is its byte
// position in the body, and startxref points at the start of the table.
std::string WithTable(const std::string& body) {
    std::string t = body;
    // The table starts right after the body, so the body's size is the startxref value.
    size_t x = t.size();
    // Entry 0 is the free head of the list, with generation 65535.
    t += "xref\n0 4\n0000000000 65535 f \n";
    for (const char* key : {"1 0 obj", "2 0 obj", "3 0 obj"}) {
        char line[32];
        // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, "n", a
        // space and a newline. For kA4Pdf, "1 0 obj" follows the 9-byte "%PDF-1.4\n", so its entry
        // reads "0000000009 00000 n ".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", body.find(key));
        t += line;
    }
    return t + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
}

TEST_F(FileDialogs, ExecuteRaisesTheFilePairs) {
    Apply("Client._Create", "Te3_OpenDialog<|>nil<|>dlgOpen");
    auto* dlg = vcl::As<e3::Te3_OpenDialog>(Client->FreeComponents().Find("dlgOpen"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->HasOption(vcl::ofFileMustExist));
    std::string a = File("a.txt", std::string(1234, 'x'));
    std::string b = File("b.txt", "yy");
    Apply("dlgOpen.Filter", "Text|*.txt|All|*.*");
    Apply("dlgOpen.FilterIndex", "2");
    // Four answers are queued: one file, two files, a cancel, and a file that does not exist.
    Files.Choices = {{a}, {a, b}, {}, {Dir + "/gone.txt"}};
    Apply("dlgOpen._Execute", "cbFiles");
    Apply("dlgOpen._Execute", "cbFiles");
    Apply("dlgOpen._Execute", "cbFiles");
    Apply("dlgOpen._Execute", "cbFiles");
    // Choices is used up by now, so this fifth run cancels; with no callback named, Seen gains
    // nothing, but Opened still counts the run.
    Apply("dlgOpen._Execute", "");  // runs the dialog, raises nothing
    // One file is sent as its name alone, and two as names each followed by CRLF. FileSize is the
    // byte count for one existing file, 0 for several or a cancel, and -1 for a missing file;
    // FilterIndex 2 survives every run.
    EXPECT_EQ(Seen,
              (std::vector<std::string>{"1|" + a + "|2|1234", "1|" + a + "\r\n" + b + "\r\n|2|0",
                                        "0||2|0", "1|" + Dir + "/gone.txt|2|-1"}));
    EXPECT_EQ(Files.Opened.size(), 5u);
    EXPECT_EQ(Files.Opened[0].Filter, "Text|*.txt|All|*.*");
    // The default options do not allow a multiple selection; setting ofAllowMultiSelect below
    // turns MultiSelect on.
    EXPECT_FALSE(Files.Opened[0].MultiSelect);
    Apply("dlgOpen.Options", "[ofAllowMultiSelect,ofFileMustExist]");
    Apply("dlgOpen._Execute", "");
    EXPECT_TRUE(Files.Opened.back().MultiSelect);
    EXPECT_EQ(Client->CurrentForm()->EventMap().Value("cbFiles"), "cbFiles");
    // _Files reads the list back and replaces it.
    Apply("dlgOpen._Files", "/x/one.pdf");
    EXPECT_EQ(dlg->FileName, "/x/one.pdf");
    EXPECT_EQ(vcl::GetPropText(*dlg, "_Files"), "/x/one.pdf\r\n");
    Apply("dlgOpen._Files", "/x/a||/x/b");
    EXPECT_EQ(dlg->Files, (std::vector<std::string>{"/x/a", "/x/b"}));
    EXPECT_EQ(vcl::GetPropText(*dlg, "_Files"), "/x/a\r\n/x/b\r\n");
}

TEST_F(FileDialogs, SizeOfALargeFileIsNotCut) {
    std::string big = Dir + "/big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to 5 GiB minus one byte and writing one byte makes a file of exactly 5368709120
        // bytes, past any 32-bit range; int64_t keeps the product from overflowing int.
        out.seekp(int64_t(5) * 1024 * 1024 * 1024 - 1);
        out.put('x');
    }
    Apply("Client._Create", "Te3_OpenDialog<|>nil<|>dlgOpen");
    Files.Choices = {{big}};
    Apply("dlgOpen._Execute", "cbFiles");
    ASSERT_EQ(Seen.size(), 1u);
    // No filter index was set, so it is 1.
    EXPECT_EQ(Seen[0], "1|" + big + "|1|5368709120");
}

TEST_F(FileDialogs, SaveDialogAndFolderDialog) {
    Apply("Client._Create", "Te3_SaveDialog<|>nil<|>dlgSave");
    // new.csv is never created, so its size is reported as -1.
    Files.Choices = {{Dir + "/new.csv"}};
    Apply("dlgSave._Execute", "cbFiles");
    Apply("Client._Create", "Te3_BrowseDirectory<|>nil<|>BrowseBackupToZIP");
    Apply("BrowseBackupToZIP.Title", "Backup folder");
    Apply("BrowseBackupToZIP.Directory", "/start");
    // The first folder run takes "/chosen" and the second is cancelled by the empty string.
    Files.Folders = {"/chosen", ""};
    Apply("BrowseBackupToZIP._Execute", "cbDir");
    EXPECT_EQ(Files.LastTitle, "Backup folder");
    EXPECT_EQ(Files.LastStart, "/start");
    Apply("BrowseBackupToZIP.Directory", "/kept");
    Apply("BrowseBackupToZIP._Execute", "cbDir");  // cancelled: the folder set before
    EXPECT_EQ(Seen,
              (std::vector<std::string>{"1|" + Dir + "/new.csv|1|-1", "1|/chosen", "0|/kept"}));
}

TEST_F(FileDialogs, CheckedDialogStepsAndMessages) {
    Apply("Client._Create", "Te3_OpenDialog<|>nil<|>dlgOpen");
    auto* dlg = vcl::As<e3::Te3_OpenDialog>(Client->FreeComponents().Find("dlgOpen"));
    ASSERT_NE(dlg, nullptr);
    std::string good = File("good.pdf", WithTable(kA4Pdf));
    std::string text = File("a.txt", "plain");
    std::string hidden = File(".hidden.pdf", WithTable(kA4Pdf));
    // 60 letters plus ".pdf" make a 64-character name, and 61 letters make 65, which puts the
    // limit on the name at 64 characters.
    std::string n64 = File(std::string(60, 'n') + ".pdf", WithTable(kA4Pdf));
    std::string n65 = File(std::string(61, 'n') + ".pdf", WithTable(kA4Pdf));
    // The length counts characters, not the bytes of their UTF-8 form.
    std::string wide64, wide65 = "e";
    // Each pass adds one two-byte UTF-8 character, so wide64 becomes a 64-character, 124-byte name
    // and wide65 a 65-character one.
    for (int i = 0; i < 60; ++i) wide64 += "\xC3\xA9";
    wide65 += wide64;
    wide64 = File(wide64 + ".pdf", WithTable(kA4Pdf));
    wide65 = File(wide65 + ".pdf", WithTable(kA4Pdf));
    // Starts with the ZIP local file header signature, while notZip does not.
    std::string zip = File("archive.zip", "PK\3\4rest");
    std::string notZip = File("x.zip", "plain text");
    // The first 9 bytes of kA4Pdf are the "%PDF-1.4\n" header, so this file is the same PDF
    // declaring version 1.0, below the 1.1 the message asks for.
    std::string badPdf = File("old.pdf", "%PDF-1.0\n" + kA4Pdf.substr(9));
    // The .jpe and .tif names are expected to get past the *.jpeg and *.tiff filters and fail only
    // on their contents, since their message is the compliance one and not the extension one.
    std::string jpe = File("photo.jpe", "not a jpeg");
    std::string tif = File("scan.tif", "not a tiff");
    struct {
        std::string Filter;
        std::string File;
        std::string Message;  // empty: passes
    } cases[] = {
        {"PDF files (*.pdf)|*.pdf", good, ""},
        {"PDF files (*.pdf)|*.pdf", text,
         "Error: Chosen " + text + " file is invalid extension. Please choose another file."},
        // A description that mentions an extension does not let it through.
        {"Text or PDF (*.txt)|*.pdf", text,
         "Error: Chosen " + text + " file is invalid extension. Please choose another file."},
        {"All files (*.*)|*.*", text, ""},
        {"PDF (*.pdf)|*.pdf", hidden, "Error: File name is invalid."},
        {"PDF (*.pdf)|*.pdf", Dir + "/missing.pdf", "Error: File name is invalid."},
        {"PDF (*.pdf)|*.pdf", n64, ""},
        {"PDF (*.pdf)|*.pdf", n65, "Error: File name is too long."},
        {"PDF (*.pdf)|*.pdf", wide64, ""},
        {"PDF (*.pdf)|*.pdf", wide65, "Error: File name is too long."},
        {"ZIP (*.zip)|*.zip", zip, ""},
        {"ZIP (*.zip)|*.zip", notZip,
         "Error: Chosen " + notZip + " file is not ZIP file. Please choose another file."},
        {"PDF (*.pdf)|*.pdf", badPdf,
         "Error: The PDF file you tried to attach does not comply with Annex F standard. It "
         "must be Adobe PDF version 1.1 or higher."},
        {"JPEG (*.jpeg)|*.jpeg", jpe,
         "Error: Chosen " + jpe + " file is not AnnexF compliant. Please choose another file."},
        {"TIFF (*.tiff)|*.tiff", tif,
         "Error: Chosen " + tif + " file is not AnnexF compliant. Please choose another file."},
    };
    for (const auto& c : cases) {
        // Messages are cleared per case, so each case sees only its own message.
        Files.Messages.clear();
        dlg->Filter = c.Filter;
        Files.Choices = {{c.File}};
        bool verdict = false;
        // A file was chosen in every case, so the call is expected to return true whether the
        // checks pass or fail; the checks' outcome goes to verdict.
        EXPECT_TRUE(e3::ExecuteCheckedOpenDialog(*dlg, verdict)) << c.File;
        EXPECT_EQ(verdict, c.Message.empty()) << c.File;
        EXPECT_EQ(Shown(), c.Message.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.Message})
            << c.File;
    }
    // A cancelled run leaves the verdict alone.
    Files.Choices = {{}};
    bool verdict = true;
    EXPECT_FALSE(e3::ExecuteCheckedOpenDialog(*dlg, verdict));
    EXPECT_TRUE(verdict);
}

TEST_F(FileDialogs, OneOfTwoFailingReopensTheDialog) {
    Apply("Client._Create", "Te3_OpenDialog<|>nil<|>dlgOpen");
    std::string bad = File("a.txt", "plain");
    std::string good = File("good.pdf", WithTable(kA4Pdf));
    // _Execute passes this filter on unchanged, while _ExecuteVerify opens its dialog with "spdf"
    // replaced by "pdf" in both the description and the pattern.
    Apply("dlgOpen.Filter", "Signed PDF (*.spdf)|*.spdf");
    Apply("dlgOpen._Execute", "");
    EXPECT_EQ(Files.Opened.back().Filter, "Signed PDF (*.spdf)|*.spdf");  // _Execute leaves it
    // The first run picks a failing file with a good one; one failing file rejects the whole
    // choice, a message is shown and the dialog opens again, and the second run's good file
    // passes.
    Files.Choices = {{bad, good}, {good}};
    Apply("dlgOpen._ExecuteVerify", "cbFiles");
    // One run from _Execute and two from _ExecuteVerify.
    ASSERT_EQ(Files.Opened.size(), 3u);
    EXPECT_EQ(Files.Opened[1].Filter, "Signed PDF (*.pdf)|*.pdf");
    EXPECT_EQ(
        Shown(),
        (std::vector<std::string>{"Error: Chosen " + bad +
                                  " file is invalid extension. Please choose another file."}));
    // FileSize is the byte size of the PDF that WithTable built.
    EXPECT_EQ(Seen, (std::vector<std::string>{"1|" + good + "|1|" +
                                              std::to_string(WithTable(kA4Pdf).size())}));
    // Cancelled after a failed choice: ModalResult false.
    Files.Choices = {{bad}, {}};
    Apply("dlgOpen._ExecuteVerify", "cbFiles");
    EXPECT_EQ(Seen.back(), "0||1|0");
}

TEST_F(FileDialogs, PercentInATranslatedTextIsNoFormat) {
    Apply("Client._Create", "Te3_OpenDialog<|>nil<|>dlgOpen");
    // The percent signs would read as conversion specifiers if the message text went through a
    // printf-style formatter.
    std::string odd = File("%n%s%x.txt", "plain");
    Apply("dlgOpen.Filter", "PDF|*.pdf");
    // The empty second answer cancels the reopened dialog, so exactly one message is shown.
    Files.Choices = {{odd}, {}};
    Apply("dlgOpen._ExecuteVerify", "");
    ASSERT_EQ(Files.Messages.size(), 1u);
    EXPECT_EQ(Files.Messages[0].Text,
              "Chosen " + odd + " file is invalid extension. Please choose another file.");
}

// The names a handler sets and reads by property path, per dialog class.
TEST_F(FileDialogs, PublishedNames) {
    struct {
        const char* Class;
        const char* Names;
    } cases[] = {
        {"Te3_OpenDialog",
         "_Execute _ExecuteVerify _Files Filter FilterIndex FileName InitialDir DefaultExt Title "
         "Options OptionsEx"},
        {"Te3_SaveDialog",
         "_Execute _Files Filter FilterIndex FileName InitialDir DefaultExt Title Options "
         "OptionsEx"},
        {"Te3_BrowseDirectory", "_Execute Directory Title"},
    };
    for (const auto& c : cases) {
        const vcl::TClassInfo* cls = vcl::FindClass(c.Class);
        ASSERT_NE(cls, nullptr) << c.Class;
        std::string missing;
        std::istringstream names(c.Names);
        // Names are split on whitespace, and the missing ones are gathered so one failure lists
        // all of them.
        for (std::string n; names >> n;)
            if (!cls->FindProp(n)) missing += " " + n;
        EXPECT_EQ(missing, "") << c.Class;
    }
    // The save dialog must not publish _ExecuteVerify.
    EXPECT_EQ(vcl::FindClass("Te3_SaveDialog")->FindProp("_ExecuteVerify"), nullptr);
}

}  // namespace
