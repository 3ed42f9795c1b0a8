// The dialog classes, their commands and the checked open dialog.
#include "g3Dialog.h"

#include <mutex>

#include "e3ClientForm.h"
#include "e3Common.h"
#include "e3MessageBox.h"
#include "g3AnnexF.h"
#include "g3EventList.h"
#include "g3PDF.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "vclForms.h"

namespace e3 {

using vcl::TClassInfo;
using vcl::TPropBuilder;

namespace {

// Returns the client's text for the key, or the given default when Client() yields no client, so
// the checks below still show their English text without one.
std::string Lang(const std::string& key, const std::string& def) {
    TClient* c = Client();
    return c ? c->LangText(key, def) : def;
}

// The follow-up event is dispatched to the handler of its own name unless the current form
// maps it already.
void MapCallback(const std::string& callback) {
    TClient* c = Client();
    Te3_ClientForm* f = c ? c->CurrentForm() : nullptr;
    if (f && !f->EventMap().Has(callback)) f->EventMap().Add(callback, callback);
}

// Nothing is sent when the callback name is empty. Otherwise the name is mapped first, and the
// event carries the result, the files text, the chosen filter index and a size.
void RaiseFilesResult(vcl::TOpenDialog& d, const std::string& callback, bool result) {
    if (callback.empty()) return;
    MapCallback(callback);
    // The size is measured only when exactly one file was chosen; with none or several it is 0.
    int64_t size = d.Files.size() == 1 ? u3::GetFileSize64(d.Files.front()) : 0;
    if (TEventList* el = EventList())
        el->SendFilesResult(callback, result, DialogFilesText(d), d.FilterIndex, size);
}

template <class D>
void PublishFiles(TPropBuilder<D>& b) {
    // Publishes "_Files" on dialog class D. Reading it joins Files into lines; writing it splits
    // the text back into Files and, when there is at most one line, also sets FileName.
    b.Str(
        "_Files",
        [](D& d) {
            // The list as lines: every path is followed by a line break, a single one too.
            std::string s;
            for (const auto& f : d.Files) s += f + "\r\n";
            return s;
        },
        [](D& d, const std::string& v) {
            // CRLF pairs are replaced before lone CRs, so each pair becomes one break rather than
            // two. "a\r\nb\r\n" splits into "a" and "b" with no empty last entry, while "a\n\nb"
            // keeps an empty middle one.
            std::string t = u3::ReplaceAll(u3::ReplaceAll(v, "\r\n", "\n"), "\r", "\n");
            d.Files.clear();
            size_t from = 0;
            while (from < t.size()) {
                size_t e = t.find('\n', from);
                if (e == std::string::npos) e = t.size();
                d.Files.push_back(t.substr(from, e - from));
                from = e + 1;
            }
            // FileName takes the written text unchanged, so writing an empty text clears both
            // Files and FileName.
            if (d.Files.size() <= 1) d.FileName = v;
        });
}

// The extension with its dot, upper-cased; empty without one.
std::string UpperExtension(const std::string& path) {
    // Only '/' separates folders. With none, npos + 1 wraps to 0 and the whole path is the name.
    // "dir/a.b.pdf" gives ".PDF", and "dir.v/file" gives an empty string.
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : vcl::UpperCase(name.substr(dot));
}

// The patterns of a filter ("Text|*.txt|All|*.*" gives "*.txt|*.*"); a filter without "|"
// is taken as patterns alone.
std::string FilterPatterns(const std::string& filter) {
    if (filter.find('|') == std::string::npos) return filter;
    std::string out;
    size_t from = 0;
    // Every second field, counting from 0, is a pattern followed by "|", so "Text|*.txt|All|*.*"
    // traces to "*.txt|*.*|". The loop runs until from passes the end, so an empty last field is
    // still visited.
    for (int field = 0; from <= filter.size(); ++field) {
        size_t e = filter.find('|', from);
        if (e == std::string::npos) e = filter.size();
        if (field % 2 == 1) out += filter.substr(from, e - from) + "|";
        from = e + 1;
    }
    return out;
}

// The length of a file name in characters (its UTF-8 continuation bytes not counted).
size_t NameLength(const std::string& name) {
    size_t n = 0;
    for (char c : name)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Puts the file's path where the text says "%s": a plain substitution, never a format.
std::string WithPath(const std::string& text, const std::string& path) {
    // Every occurrence is replaced; a text without "%s" comes back unchanged.
    return u3::ReplaceAll(text, "%s", path);
}

// Checks one chosen file; shows the message of its first failure.
bool CheckChosenFile(const std::string& filter, const std::string& file) {
    // The checks run in order: extension, name, length, ZIP content, then the Annex F check by
    // type. The first failure shows its message and returns false.
    const std::string ext = UpperExtension(file);
    const std::string name = file.substr(file.find_last_of('/') + 1);
    auto fail = [&](const char* titleKey, const std::string& text) {
        ShowButtonMessage(Lang(titleKey, "Error"), text, {"OK"});
        return false;
    };
    std::string patterns = FilterPatterns(filter);
    // A "*.*" pattern anywhere admits any extension. Otherwise the file needs an extension that
    // occurs as text within the upper-cased patterns.
    if (patterns.find("*.*") == std::string::npos &&
        (ext.empty() || vcl::UpperCase(patterns).find(ext) == std::string::npos))
        return fail("g3Dialog.Message.1", WithPath(Lang("g3Dialog.Message.2",
                                                        "Chosen %s file is invalid extension. "
                                                        "Please choose another file."),
                                                   file));
    // An empty name, a name starting with a dot, or a negative size from GetFileSize64 counts as
    // an invalid name.
    if (name.empty() || name[0] == '.' || u3::GetFileSize64(file) < 0)
        return fail("g3Dialog.Message.3", Lang("g3Dialog.Message.4", "File name is invalid."));
    if (NameLength(name) > 64)
        return fail("g3Dialog.Message.5", Lang("g3Dialog.Message.6", "File name is too long."));
    // The extension is searched for within ".ZIP", so ".ZIP" and also its prefixes ".Z" and ".ZI"
    // lead to the content check by u3::IsZipFile.
    if (!ext.empty() && std::string(".ZIP").find(ext) != std::string::npos && !u3::IsZipFile(file))
        return fail("g3Dialog.Message.7", WithPath(Lang("g3Dialog.Message.8",
                                                        "Chosen %s file is not ZIP file. "
                                                        "Please choose another file."),
                                                   file));
    // The offset in ".PDF.JPG.JPEG.TIFF" chooses the check: 0 is PDF, 4 and 8 are JPEG, and 13 is
    // TIFF. Any other offset, or an extension not found, leaves passed true.
    size_t pos = ext.empty() ? std::string::npos : std::string(".PDF.JPG.JPEG.TIFF").find(ext);
    bool passed = true;
    std::string reason;
    if (pos == 0)
        passed = CheckPDFAnnexF(file, reason, Lang,
                                [](const std::string& m) { u3::AppLogger().Log(1, m); });
    else if (pos == 4 || pos == 8)
        passed = CheckJPEGAnnexF(file, &reason);
    else if (pos == 13)
        passed = CheckTIFFAnnexF(file, &reason);
    if (passed) return true;
    // A reason set by the checker is shown as it is; only when there is none does the generic
    // Annex F message name the file.
    if (!reason.empty()) return fail("g3Dialog.Message.90", reason);
    return fail("g3Dialog.Message.11", WithPath(Lang("g3Dialog.Message.12",
                                                     "Chosen %s file is not AnnexF compliant. "
                                                     "Please choose another file."),
                                                file));
}

}  // namespace

// A single file is the bare path. Several files each end with CRLF, matching what "_Files" reads,
// and no file gives an empty string.
std::string DialogFilesText(const vcl::TOpenDialog& d) {
    if (d.Files.size() == 1) return d.Files.front();
    std::string s;
    for (const auto& f : d.Files) s += f + "\r\n";
    return s;
}

bool ExecuteCheckedOpenDialog(vcl::TOpenDialog& dialog, bool& verdict) {
    // The replacement stays in dialog.Filter, so later runs and the extension check below see
    // ".pdf".
    if (dialog.Filter.find(".spdf") != std::string::npos)
        dialog.Filter = u3::ReplaceAll(dialog.Filter, ".spdf", ".pdf");
    if (!dialog.Execute()) return false;
    bool all = true;
    for (const std::string& f : std::vector<std::string>(dialog.Files))
        all = CheckChosenFile(dialog.Filter, f) && all;
    verdict = all;
    return true;
}

// A cancelled dialog ends the loop with false, and a confirmed choice with any failing file
// reopens the dialog. verdict starts false and is written only on confirmation.
bool VerifyDialogFiles(vcl::TOpenDialog& dialog) {
    bool verdict = false;
    bool result;
    do {
        result = ExecuteCheckedOpenDialog(dialog, verdict);
    } while (result && !verdict);
    return result;
}

bool TClient::VerifyDialogFiles(vcl::TOpenDialog& dialog) {
    return e3::VerifyDialogFiles(dialog);
}

// The chooser works on a copy, so Directory keeps its old value when browsing is cancelled.
bool TBrowseDirectory::Execute() {
    std::string folder = Directory;
    if (!vcl::ModalDriver().BrowseFolder(folder, Title)) return false;
    Directory = folder;
    return true;
}

Te3CustomOpenDialog::Te3CustomOpenDialog(TComponent* owner) : vcl::TOpenDialog(owner) {
    Options |= int64_t(1) << vcl::ofFileMustExist;
}

// Registers the class by name, with its parent's class info and a factory that creates an instance
// for an owner.
TClassInfo& Te3CustomOpenDialog::StaticClass() {
    static TClassInfo info("Te3CustomOpenDialog", &vcl::TOpenDialog::StaticClass(),
                           [](TComponent* o) { return new Te3CustomOpenDialog(o); });
    return info;
}

TClassInfo& Te3OpenDialog::StaticClass() {
    static TClassInfo info("Te3OpenDialog", &Te3CustomOpenDialog::StaticClass(),
                           [](TComponent* o) { return new Te3OpenDialog(o); });
    return info;
}

TClassInfo& Te3_OpenDialog::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_OpenDialog", &Te3OpenDialog::StaticClass(),
                     [](TComponent* o) { return new Te3_OpenDialog(o); });
        using D = Te3_OpenDialog;
        TPropBuilder<D> b(c);
        // "_Execute" has no getter. Writing a callback name to it runs the dialog and raises that
        // event with the result.
        b.Str("_Execute", nullptr, [](D& d, const std::string& v) {
             RaiseFilesResult(d, v, d.Execute());
         }).Str("_ExecuteVerify", nullptr, [](D& d, const std::string& v) {
            bool result = Client() ? Client()->VerifyDialogFiles(d) : VerifyDialogFiles(d);
            RaiseFilesResult(d, v, result);
        });
        PublishFiles(b);
        return c;
    }();
    return info;
}

TClassInfo& Te3_SaveDialog::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_SaveDialog", &Te3CustomOpenDialog::StaticClass(),
                     [](TComponent* o) { return new Te3_SaveDialog(o); });
        using D = Te3_SaveDialog;
        TPropBuilder<D> b(c);
        b.Str("_Execute", nullptr,
              [](D& d, const std::string& v) { RaiseFilesResult(d, v, d.Execute()); });
        PublishFiles(b);
        return c;
    }();
    return info;
}

TClassInfo& TBrowseDirectory::StaticClass() {
    static TClassInfo info("TBrowseDirectory", &vcl::TComponent::StaticClass(),
                           [](TComponent* o) { return new TBrowseDirectory(o); });
    return info;
}

TClassInfo& Te3CustomBrowseDirectory::StaticClass() {
    static TClassInfo info("Te3CustomBrowseDirectory", &TBrowseDirectory::StaticClass(),
                           [](TComponent* o) { return new Te3CustomBrowseDirectory(o); });
    return info;
}

TClassInfo& Te3BrowseDirectory::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3BrowseDirectory", &Te3CustomBrowseDirectory::StaticClass(),
                     [](TComponent* o) { return new Te3BrowseDirectory(o); });
        using D = Te3BrowseDirectory;
        // The dialog runs even for an empty callback name; only the event is skipped. The event
        // carries Directory, which is unchanged after a cancel.
        TPropBuilder<D>(c).Str("_Execute", nullptr, [](D& d, const std::string& v) {
            bool result = d.Execute();
            if (v.empty()) return;
            MapCallback(v);
            if (TEventList* el = EventList()) el->SendDirectoryResult(v, result, d.Directory);
        });
        return c;
    }();
    return info;
}

TClassInfo& Te3_BrowseDirectory::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_BrowseDirectory", &Te3BrowseDirectory::StaticClass(),
                     [](TComponent* o) { return new Te3_BrowseDirectory(o); });
        using D = Te3_BrowseDirectory;
        TPropBuilder<D>(c)
            .Str(
                "Directory", [](D& d) { return d.Directory; },
                [](D& d, const std::string& v) { d.Directory = v; })
            .Str(
                "Title", [](D& d) { return d.Title; },
                [](D& d, const std::string& v) { d.Title = v; });
        return c;
    }();
    return info;
}

void RegisterDialogClasses() {
    static std::once_flag once;
    // call_once keeps later calls, including calls from other threads, from registering again.
    // Each class comes after the class it derives from.
    std::call_once(once, [] {
        // No dialog class holds translatable text of its own.
        for (const TClassInfo* c :
             {&vcl::TOpenDialog::StaticClass(), &Te3CustomOpenDialog::StaticClass(),
              &Te3OpenDialog::StaticClass(), &Te3_OpenDialog::StaticClass(),
              &Te3_SaveDialog::StaticClass(), &TBrowseDirectory::StaticClass(),
              &Te3CustomBrowseDirectory::StaticClass(), &Te3BrowseDirectory::StaticClass(),
              &Te3_BrowseDirectory::StaticClass()})
            RegisterControlClass(*c, "");
    });
}

}  // namespace e3
