/*
 * Runs the commands a server writes to the client. Each command name is a write-only string
 * property of TClient, and writing it calls RunCommand. RunCommand tries a registered handler
 * first, then the silent no-op names, then its own branches. Forms, frames and owner-less
 * components the server creates are kept in name lists and watched by free notification, so a
 * freed component leaves every list and the current form and frame pointers. Images and language
 * texts are cached by name. A callback is answered by adding its name to the current form's event
 * map and then sending the result through the event list.
 */
#include "g3Client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Shell.h"
#include "System.h"
#include "e3ClientForm.h"
#include "e3MessageBox.h"
#include "g3ClassFactory.h"
#include "g3ClientConsts.h"
#include "g3ClientPaths.h"
#include "g3ClientSender.h"
#include "g3EventList.h"
#include "g3GUIHost.h"
#include "g3LangFront.h"
#include "g3TextForm.h"
#include "u3Base64.h"
#include "u3Classes.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Utils.h"
#include "vclImages.h"

namespace fs = std::filesystem;

namespace e3 {

using vcl::SameText;

// ---- lists -------------------------------------------------------------------------------------

int TNameValueList::IndexOfName(const std::string& name) const {
    // The match ignores case and the first one wins; -1 means the name is absent.
    for (size_t i = 0; i < Items.size(); ++i)
        if (SameText(Items[i].first, name)) return static_cast<int>(i);
    return -1;
}

// A missing name and a name with an empty value both give "" and can't be told apart here.
std::string TNameValueList::Value(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : Items[static_cast<size_t>(i)].second;
}

// An existing entry keeps its place and only its value changes; a new name is appended.
void TNameValueList::Put(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (i < 0)
        Add(name, value);
    else
        Items[static_cast<size_t>(i)].second = value;
}

// ---- globals -----------------------------------------------------------------------------------

namespace {
// Stays null until SetClient is called, so every Client() caller must allow for null.
TClient* gClient = nullptr;

// Each name becomes a write-only property in StaticClass whose setter passes the name and the
// written value to RunCommand; a command missing from this list has no property.
const char* const kCommands[] = {
    "_AbstractCountWords",
    "_Callback",
    "_ClearLangTextLists",
    "_CopyFile",
    "_Create",
    "_CreateForm",
    "_CreateFormModal",
    "_CreateFrame",
    "_CurrentForm",
    "_DirectoryExists",
    "_EditAbstract",
    "_EventFunction",
    "_FileExists",
    "_ForceDirectories",
    "_GetFileList",
    "_GetFileListSize",
    "_GetGUIEngine",
    "_GetIniFile",
    "_GetValues",
    "_HideInfoMessage",
    "_HideProgressInfo",
    "_InitOpenSSL",
    "_InitPKCS11",
    "_Message",
    "_PreviewAbstract",
    "_PrintAbstract",
    "_PrintPDF",
    "_PrintRTF",
    "_ProcessMessages",
    "_ReceiveFile",
    "_RestoreApplication",
    "_RunLiveUpdate",
    "_SendFile",
    "_SetAbstractParams",
    "_SetIniFile",
    "_SetVariable",
    "_ShellExecute",
    "_ShowInfoMessage",
    "_ShowMessage",
    "_ShowMessageCheck",
    "_ShowMessageImage",
    "_ShowProgressInfo",
    "_StartGUIEngine",
    "_StartURL",
    "_Title",
    "_ViewPDF",
    "_ViewPDFList",
    "_ViewPDFExt",
    "_ViewRTFList",
};

// RunCommand returns silently for these, but only after the handler registry found nothing under
// the same name.
const char* const kNoOpCommands[] = {
    "_AbstractCountWords", "_CurrentForm",    "_DirectoryExists", "_EditAbstract",
    "_GetGUIEngine",       "_InitOpenSSL",    "_InitPKCS11",      "_PreviewAbstract",
    "_PrintAbstract",      "_PrintPDF",       "_PrintRTF",        "_SetAbstractParams",
    "_ShowMessageImage",   "_StartGUIEngine", "_ViewPDF",         "_ViewPDFList",
    "_ViewPDFExt",         "_ViewRTFList",
};

// Every comma splits the text, so "Yes,No" gives {"Yes","No"}, "a," gives {"a",""}, and "" gives
// one empty element.
std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t c = s.find(',', start);
        out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

// The rest of the value after the first "<|>", every further "<|>" a line break.
std::string RestAsLines(const std::string& v, bool& hasRest) {
    // "h<|>a<|>b" gives "a\r\nb" with hasRest true; "h<|>" gives "" with hasRest true; "h" gives
    // "" with hasRest false.
    size_t p = v.find("<|>");
    hasRest = p != std::string::npos;
    if (!hasRest) return {};
    return u3::ReplaceAll(v.substr(p + 3), "<|>", "\r\n");
}
}  // namespace

TClient* Client() {
    return gClient;
}
void SetClient(TClient* c) {
    gClient = c;
}

// The folder is per user under the platform temp path, for example "/tmp/GUIEngine-1000" for uid
// 1000; "/tmp" is used when TempPath throws or returns nothing.
std::string ClientWorkDir() {
    std::string base;
    try {
        base = platform::System().TempPath();
    } catch (...) {
    }
    if (base.empty()) base = "/tmp";
    // The separator is added only when missing, so a base with or without a trailing slash gives
    // the same path.
    if (base.back() != '/') base += '/';
    return base + "GUIEngine-" + std::to_string(static_cast<unsigned long>(getuid()));
}

// Removes what the folder holds but keeps the folder itself. "" and "/" are refused, and so is a
// path whose own entry is not a real folder, a link to one included. It keeps going after a failed
// removal and returns false if any removal or the listing failed.
bool EmptyFolderNoFollow(const std::string& dir) {
    if (dir.empty() || dir == "/") return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::error_code ec;
    bool ok = true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        struct stat es {};
        // An entry that disappears between listing and lstat is skipped without counting as a
        // failure.
        if (lstat(p.c_str(), &es) != 0) continue;
        if (S_ISDIR(es.st_mode)) {
            // The recursive call comes first so that it still runs after an earlier failure; rmdir
            // can only succeed once the subfolder is empty.
            ok = EmptyFolderNoFollow(p.string()) && ok;
            if (rmdir(p.c_str()) != 0) ok = false;
        } else if (unlink(p.c_str()) != 0) {  // a link is removed, never followed
            ok = false;
        }
    }
    return ok && !ec;
}

namespace {
// Creates a folder of this user (0700); refuses a link or a folder of someone else.
bool EnsureOwnFolder(const std::string& dir) {
    // An existing entry is accepted and then checked, and it passes only as a real folder owned by
    // this uid. The 0700 mode applies only to a folder made now; an existing folder keeps its
    // permissions.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}
}  // namespace

// ---- TClient -----------------------------------------------------------------------------------

TClassInfo& TClient::StaticClass() {
    // The lambda runs once, at the first call, and every later call returns the same class info.
    static TClassInfo info = [] {
        TClassInfo c("TClient", &vcl::TComponent::StaticClass());
        vcl::TPropBuilder<TClient> b(c);
        for (const char* cmd : kCommands) {
            std::string name = cmd;
            // A null getter makes the property write-only; each lambda captures its own copy of
            // the name, so every property runs its own command.
            b.Str(name, nullptr,
                  [name](TClient& x, const std::string& v) { x.RunCommand(name, v); });
        }
        // Writing Language goes through SetLanguage, which also reloads the language tables.
        b.Str("Language", &TClient::Language, &TClient::SetLanguage)
            .Str(
                "TempDirForServer", [](TClient& x) { return x.TempDirForServer; },
                [](TClient& x, const std::string& v) { x.TempDirForServer = v; })
            .Str(
                "FontSubstitution", [](TClient& x) { return x.FontSubstitution; },
                [](TClient& x, const std::string& v) { x.FontSubstitution = v; })
            .Int(
                "LangCharSet", [](TClient& x) { return x.LangCharSet; },
                [](TClient& x, int64_t v) { x.LangCharSet = static_cast<int>(v); })
            .Str("CADir", nullptr, [](TClient&, const std::string&) {});
        // ClientUserInfo is listed by name and kind only; with no getter, a property path can't
        // read it.
        vcl::TPropInfo info;
        info.Name = "ClientUserInfo";
        info.Kind = vcl::TPropKind::Object;  // a record: no getter a path could use
        c.AddProp(std::move(info));
        return c;
    }();
    return info;
}

namespace {
// An environment variable looked up without regard to case, as the client's platform names it.
std::string EnvironmentValue(const std::string& name) {
    // Entries without '=' are skipped, and the first entry whose name matches without regard to
    // case wins; for example "USERNAME=x" answers "username" with "x".
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos && vcl::SameText(entry.substr(0, eq), name))
            return entry.substr(eq + 1);
    }
    return {};
}
}  // namespace

// Only the user and domain names are filled, each "" when its variable is not set.
g3::TClientUserInfo TClient::ClientUserInfo() const {
    g3::TClientUserInfo info;
    info.UserName = EnvironmentValue("username");
    info.DomainName = EnvironmentValue("userdomain");
    return info;
}

// Folders are made and emptied only when the engine name is exactly "GUIEngine" and the work
// folder turns out to be this user's own. Otherwise TempDirForServer is still set but nothing is
// created.
TClient::TClient(const std::string& engineName, g3::TServerUser* session)
    : vcl::TComponent(nullptr), FSession(session), FEngineName(engineName) {
    RegisterClientClasses();
    FWorkDir = ClientWorkDir();
    TempDirForServer = FWorkDir + "/Server";
    if (engineName == "GUIEngine" && EnsureOwnFolder(FWorkDir)) {
        // Server is emptied before Certs is made inside it; the reverse order would delete Certs
        // again at once.
        if (EnsureOwnFolder(FWorkDir + "/PDF")) EmptyFolderNoFollow(FWorkDir + "/PDF");
        if (EnsureOwnFolder(TempDirForServer)) {
            EmptyFolderNoFollow(TempDirForServer);
            EnsureOwnFolder(TempDirForServer + "/Certs");
        }
    }
    // When no host can be made, FHost stays empty, and SendHostMessage and the destructor check it
    // before every use.
    try {
        FHost = CoGUICOMClient();
    } catch (...) {
        FHost.reset();
    }
    // -1 means "not advised"; the destructor calls Unadvise only for another value.
    AdviseCookie = -1;
    InstallClientWindows(*this);
}

TClient::~TClient() {
    if (FHost && AdviseCookie != -1) {
        try {
            FHost->Unadvise(AdviseCookie);
        } catch (...) {
        }
    }
    UninstallClientWindows(*this);
    // The info window is only detached here, not deleted.
    if (FInfoWindow) FInfoWindow->RemoveFreeNotification(this);
    if (FProgressWindow) {
        FProgressWindow->RemoveFreeNotification(this);
        delete FProgressWindow;  // it has no owner
        FProgressWindow = nullptr;
    }
    // These clear only the pointers; the earlier free notifications of those components stay
    // registered.
    SetCurrentForm(nullptr);
    SetCurrentFrame(nullptr);
    // Dropping the notifications keeps a later free of these components from calling Notification
    // on a client that no longer exists.
    for (auto& f : FForms.Items) f.second->RemoveFreeNotification(this);
    for (auto& f : FFrames.Items) f.second->RemoveFreeNotification(this);
    // The forms, frames and free components themselves stay: the server frees them by
    // "<Name>._Free"; only the lists go with the client.
    for (auto& f : FFreeComponents.Items) f.second->RemoveFreeNotification(this);
}

// The previous host is destroyed with its unique_ptr, and AdviseCookie is left as it is.
void TClient::SetHost(std::unique_ptr<IGUICOMClient> h) {
    FHost = std::move(h);
}

// The free notification lets Notification clear the pointer when the form is freed; setting the
// same form again does nothing.
void TClient::SetCurrentForm(Te3_ClientForm* f) {
    if (FCurrentForm == f) return;
    FCurrentForm = f;
    if (f) f->FreeNotification(this);
}

void TClient::SetCurrentFrame(Te3_ClientFrame* f) {
    if (FCurrentFrame == f) return;
    FCurrentFrame = f;
    if (f) f->FreeNotification(this);
}

// Only removals matter. Every pointer and list entry equal to the freed component is cleared, with
// the two windows compared as plain addresses.
void TClient::Notification(TComponent* c, vcl::TOperation op) {
    if (op != vcl::TOperation::opRemove) return;
    if (c == FCurrentForm) FCurrentForm = nullptr;
    if (c == FCurrentFrame) FCurrentFrame = nullptr;
    if (static_cast<void*>(c) == static_cast<void*>(FInfoWindow)) FInfoWindow = nullptr;
    if (static_cast<void*>(c) == static_cast<void*>(FProgressWindow)) FProgressWindow = nullptr;
    // A component freed by anyone leaves every list (no dangling entries).
    FForms.RemoveObject(c);
    FFrames.RemoveObject(c);
    FFreeComponents.RemoveObject(c);
}

namespace {
// A function-local static: it stays empty until SetDataListNameStore, and until then
// StoreDataListName only logs.
TDataListNameStore& DataListNameStore() {
    static TDataListNameStore store;
    return store;
}
}  // namespace

void SetDataListNameStore(TDataListNameStore store) {
    DataListNameStore() = std::move(store);
}

void StoreDataListName(TComponent& list, const std::string& name) {
    if (DataListNameStore())
        DataListNameStore()(list, name);
    else
        u3::AppLogger().Log(1, "Client: no data-list class keeps the name of " + name);
}

// The pointers are cleared by hand because the just-built component has no free notification to
// this client that would clear them.
void TClient::FreeUnkept(TComponent* c) {
    if (!c) return;
    if (c == FCurrentForm) FCurrentForm = nullptr;
    if (c == FCurrentFrame) FCurrentFrame = nullptr;
    delete c;  // just built: no event of it has run, nothing else refers to it
}

// Fetches the "Form" text from the session. "snil" or blank text, including the fallback after a
// session exception (which also shows a message box), gives nullptr. The alias defaults to the
// name.
Te3_ClientForm* TClient::OpenForm(const std::string& name, const std::string& aliasIn) {
    std::string alias = aliasIn.empty() ? name : aliasIn;
    g3::TMemoryTextStream stream;
    try {
        stream.SetText(FSession ? FSession->IGetFile(name, "Form") : std::string("snil"));
    } catch (...) {
        stream.SetText("snil");
        vcl::TMessageBoxRequest req;
        req.Title = LangText("g3Client.Message.1", "Error");
        req.Text = LangText("g3Client.Message.2", "Too many windows are currently open.") + "\r\n" +
                   LangText("g3Client.Message.3",
                            "Please close some to allow for new forms to be opened.");
        req.Buttons = {LangText("g3Client.Message.4", "&OK")};
        vcl::ModalDriver().MessageBox(req);
    }
    std::string text = stream.Text();
    // Trim lets "snil" with surrounding whitespace count as no form too.
    if (vcl::Trim(text) == "snil" || vcl::Trim(text).empty()) return nullptr;
    TComponent* built = LoadTextForm(stream);
    auto* form = vcl::As<Te3_ClientForm>(built);
    if (!form) {
        // A text form that builds a frame (or anything else) here is not kept by anyone.
        FreeUnkept(built);
        return nullptr;
    }
    try {
        form->SetName(alias);  // raises when the name is taken
    } catch (...) {
        // The form is in no list yet, so it is deleted before the exception goes on.
        delete form;
        throw;
    }
    // It is filed and watched before ONCREATE, so a handler that frees the form also removes it
    // from FForms.
    FForms.Add(alias, form);
    form->FreeNotification(this);
    form->Alias = alias;
    form->ResourceName = name;
    // During ONCREATE the new form is the current one, so commands and callbacks raised by its
    // handlers resolve against it. The previous form is restored afterwards, also when ONCREATE
    // throws.
    Te3_ClientForm* remembered = FCurrentForm;
    SetCurrentForm(form);
    try {
        form->FireNotify("ONCREATE");
    } catch (...) {
        SetCurrentForm(remembered);
        throw;
    }
    SetCurrentForm(remembered);
    return form;
}

// Unlike OpenForm, a session exception is not caught here, no name is set on the component, and it
// is filed in FFrames under the alias only.
vcl::TWinControl* TClient::OpenFrame(const std::string& name, const std::string& aliasIn) {
    std::string alias = aliasIn.empty() ? name : aliasIn;
    g3::TMemoryTextStream stream;
    stream.SetText(FSession ? FSession->IGetFile(name, "Form") : std::string("snil"));
    std::string text = stream.Text();
    if (vcl::Trim(text) == "snil" || vcl::Trim(text).empty()) return nullptr;
    TComponent* built = LoadTextForm(stream);
    // A frame, or a form that is going to sit inside a window as one: both are filed here, and
    // the replies that follow place them by their Parent.
    auto* window = vcl::As<Te3_ClientFrame>(built) ? vcl::As<vcl::TWinControl>(built)
                                                   : vcl::As<Te3_ClientForm>(built);
    if (!window) {
        FreeUnkept(built);
        return nullptr;
    }
    FFrames.Add(alias, window);
    window->FreeNotification(this);
    return window;
}

// The parent name is looked up in the current form; "" or "NIL" means no owner, and the component
// then goes into FFreeComponents. A name already in that list, or an unknown class, makes the call
// do nothing.
void TClient::CreateClientComponent(const std::string& className, const std::string& parentName,
                                    const std::string& name) {
    TComponent* owner = nullptr;
    if (!vcl::Trim(parentName).empty() && !SameText(parentName, "NIL"))
        owner = FindClientComponent(FCurrentForm, parentName);
    if (FFreeComponents.IndexOf(name) >= 0) return;
    TComponent* c = CreateComponentByClassName(className, owner);
    if (!c) return;
    try {
        c->SetName(name);
    } catch (...) {
        // A taken name deletes the half-built component before the exception goes on, so nothing
        // stays half-registered.
        delete c;
        throw;
    }
    if (c->ClassType().InheritsFrom(g3::client::DataListClientClass)) StoreDataListName(*c, name);
    // The parent is looked up again here and gets the item only when it implements IMenuItemHost
    // and the class is a menu item.
    if (auto host = dynamic_cast<IMenuItemHost*>(FindClientComponent(FCurrentForm, parentName)))
        if (c->ClassType().InheritsFrom("TMenuItem") || c->ClassType().InheritsFrom("Te3MenuItem"))
            host->AddMenuItem(c);
    // Only owner-less components are tracked here; an owned one goes with its owner.
    if (!owner) {
        FFreeComponents.Add(name, c);
        c->FreeNotification(this);
    }
}

namespace {
// An image as the session delivers it (Base64 of a PNG file), read; null when it is none.
QImage ReadDeliveredImage(const std::string& data) {
    // The delivered text is Base64; the decoded bytes are read as PNG.
    const std::string bytes = u3::DecodeBase64String(data);
    return vcl::ReadImage(bytes.data(), bytes.size(), "PNG");
}

// The session answers "snil" (trimmed) or nothing when there is no such image.
bool NoImage(const std::string& data) {
    return data.empty() || vcl::Trim(data) == "snil";
}
}  // namespace

// Looks in three places in order: a cached bitmap, a pending prefetch, then a synchronous session
// fetch. Names match without regard to case, and a found image is cached under the requested
// spelling.
vcl::TBitmap* TClient::GetImage(const std::string& name) {
    if (name.empty()) return nullptr;
    for (auto& e : FImages)
        if (SameText(e.first, name)) return e.second.get();
    for (auto it = FPendingImages.begin(); it != FPendingImages.end(); ++it) {
        if (!SameText(it->first, name)) continue;
        QImage img;
        try {
            // get() waits for the worker; an exception there leaves a null image, which is
            // answered as none.
            img = it->second.get();
        } catch (...) {
        }
        // The pending entry goes whether reading worked or not, so a later call for the same name
        // asks the session.
        FPendingImages.erase(it);
        // No image there, or bytes that are none: what reading it now would say.
        if (img.isNull()) return nullptr;
        FImages.emplace_back(name, std::make_unique<vcl::TBitmap>(QPixmap::fromImage(img)));
        return FImages.back().second.get();
    }
    if (!FSession) return nullptr;
    try {
        std::string data = FSession->IGetFile(name, "Image");
        if (NoImage(data)) return nullptr;
        const QImage img = ReadDeliveredImage(data);
        if (img.isNull()) return nullptr;
        FImages.emplace_back(name, std::make_unique<vcl::TBitmap>(QPixmap::fromImage(img)));
        return FImages.back().second.get();
    } catch (...) {
        return nullptr;
    }
}

// Names already cached or pending are skipped, and so is a repeated name in the list, because its
// first copy is already pending. The session is asked synchronously, while the PNG reading moves
// to a worker thread.
void TClient::PrefetchImages(const std::vector<std::string>& names) {
    if (!FSession) return;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        bool known = false;
        for (auto& e : FImages) known = known || SameText(e.first, name);
        for (auto& e : FPendingImages) known = known || SameText(e.first, name);
        if (known) continue;
        try {
            // The session is asked here, on the GUI thread; only the reading moves.
            std::string data = FSession->IGetFile(name, "Image");
            if (NoImage(data)) {
                // Asked once: GetImage answers none without asking (and logging) again.
                std::promise<QImage> none;
                // A future that is ready with a null image makes GetImage answer none at once.
                none.set_value(QImage());
                FPendingImages.emplace_back(name, none.get_future());
                continue;
            }
            // The data is moved into the worker, which decodes it without touching the client.
            FPendingImages.emplace_back(
                name, std::async(std::launch::async,
                                 [data = std::move(data)] { return ReadDeliveredImage(data); }));
        } catch (...) {
            // No worker to be had, or no file: GetImage reads it when asked.
        }
    }
}

std::string TClient::LangText(const std::string& key, const std::string& defaultText) {
    // The cache is keyed by the default text, looked up like every name list here: without
    // regard to case, first match.
    for (size_t i = 0; i < FLangKeys.size(); ++i)
        if (SameText(FLangKeys[i], defaultText)) return FLangValues[i];
    // Two keys with the same default text share whichever answer was cached first.
    std::string answer = defaultText;
    // Without an event list the default text itself is cached, and it stays until
    // ClearLangTextLists.
    if (TEventList* e = EventList()) answer = e->GetDictionaryWord(key, defaultText);
    FLangKeys.push_back(defaultText);
    FLangValues.push_back(answer);
    return answer;
}

void TClient::ClearLangTextLists() {
    FLangKeys.clear();
    FLangValues.clear();
}

// The code is stored first, then the multi-language tables are restarted for it and a ".lgf" file
// next to the executable is loaded if it exists. Any exception is swallowed, leaving FLanguage set
// either way.
void TClient::SetLanguage(const std::string& code) {
    try {
        FLanguage = code;
        g3::DoneMultiLanguage();
        int idx = g3::LanguageIndexOfCode(code);
        // A code whose index is 0 selects kLangEnglish.
        g3::SetCurrentLanguage(idx == 0 ? g3::kLangEnglish : idx);
        g3::InitMultiLanguage();
        const std::string exe = u3::GetExeFileName();
        const std::string lgf = exe.empty() ? std::string() : u3::ChangeFileExt(exe, ".lgf");
        if (!lgf.empty() && fs::exists(lgf)) g3::OpenMultiLanguage(lgf);
    } catch (...) {
    }
}

// Without a host the message is dropped, and a host exception is swallowed, so this never throws.
void TClient::SendHostMessage(const std::string& a0, const std::string& a1, int a2,
                              const std::string& a3, const std::string& a4, const std::string& a5) {
    if (!FHost) return;
    try {
        FHost->PassMessage(a0, a1, a2, a3, a4, a5);
    } catch (...) {
    }
}

// ---- commands ----------------------------------------------------------------------------------

void TClient::RaiseCallback(const std::string& callback) {
    // The name goes into the current form's event map once, as both event and handler. With no
    // current form nothing is added, but the callers still send their results.
    if (callback.empty()) return;
    if (FCurrentForm && !FCurrentForm->EventMap().Has(callback))
        FCurrentForm->EventMap().Add(callback, callback);
}

// Fields are split by "<|>": title, text, further text lines, then an optional check caption, the
// comma-separated buttons and a callback. With n fields, "T<|>Hi<|>More<|>x<|>Yes,No<|>cb" (n=6)
// gives the text "Hi\r\nMore", buttons {"Yes","No"} and callback "cb", and field 3 is not used.
// "T<|>Hi<|>OK" (n=3) has no callback.
void TClient::CmdShowMessage(const std::string& value, bool withCheck) {
    const int n = u3::GetFieldCount(value, "<|>");
    vcl::TMessageBoxRequest req;
    req.Title = PseudoArg(value, 0);
    req.Text = PseudoArg(value, 1);
    std::string buttons, callback;
    if (!withCheck) {
        if (n >= 5) {
            for (int i = 2; i <= n - 4; ++i) req.Text += "\r\n" + PseudoArg(value, i);
            buttons = PseudoArg(value, n - 2);
            callback = PseudoArg(value, n - 1);
        } else {
            buttons = PseudoArg(value, n - 1);
        }
    } else {
        // With the check box, n=7 takes text lines from field 2, the caption from 3, buttons from
        // 5 and the callback from 6, and field 4 is not used; with n=5, the caption is field 2 and
        // the buttons field 4.
        if (n >= 6) {
            for (int i = 2; i <= n - 5; ++i) req.Text += "\r\n" + PseudoArg(value, i);
            req.CheckCaption = PseudoArg(value, n - 4);
            buttons = PseudoArg(value, n - 2);
            callback = PseudoArg(value, n - 1);
        } else {
            req.CheckCaption = PseudoArg(value, n - 3);
            buttons = PseudoArg(value, n - 1);
        }
    }
    req.Buttons = SplitComma(buttons);
    // The box is modal; its result (and the check state) is sent only when a callback was given.
    int result = vcl::ModalDriver().MessageBox(req);
    if (callback.empty()) return;
    RaiseCallback(callback);
    if (TEventList* e = EventList()) {
        if (withCheck)
            e->SendCheckResult(callback, result, req.Checked);
        else
            e->SendModalResult(callback, result);
    }
}

// "OnSave<|>Edit1.Text<|>Edit2.Text" gives handler "OnSave" and paths "Edit1.Text\r\nEdit2.Text".
// Those paths are appended to, or added as, the handler's entry in the parameter lists of the
// first owner whose event map names that handler. Owners are searched in order: current form,
// forms, frames, free components.
void TClient::CmdEventFunction(const std::string& value) {
    if (value.empty()) return;
    std::string handler = PseudoArg(value, 0);
    bool hasRest = false;
    std::string paths = RestAsLines(value, hasRest);
    // "snil" counts as no paths, and no paths delete the handler's entry.
    if (paths == "snil") paths.clear();
    if (handler.empty()) return;
    // Values are compared, that is handler names, not event names.
    auto mapHas = [&](TNameValueList& map) {
        for (const auto& e : map.Items)
            if (SameText(e.second, handler)) return true;
        return false;
    };
    TNameValueList* params = nullptr;
    if (FCurrentForm && mapHas(FCurrentForm->EventMap())) params = &FCurrentForm->ParamLists();
    if (!params)
        for (auto& f : FForms.Items)
            if (mapHas(f.second->EventMap())) {
                params = &f.second->ParamLists();
                break;
            }
    if (!params)
        for (auto& f : FFrames.Items)
            if (TNameValueList* map = WindowEventMap(f.second); map && mapHas(*map)) {
                params = WindowParamLists(f.second);
                break;
            }
    if (!params)
        for (auto& f : FFreeComponents.Items)
            if (auto owner = dynamic_cast<IEventMapOwner*>(f.second))
                if (mapHas(owner->EventMap())) {
                    params = &owner->ParamLists();
                    break;
                }
    // A handler no owner uses is ignored.
    if (!params) return;
    int i = params->IndexOfName(handler);
    if (i >= 0) {
        if (paths.empty())
            params->Delete(i);
        else
            params->Items[static_cast<size_t>(i)].second += "\r\n" + paths;
    } else if (!paths.empty()) {
        params->Add(handler, paths);
    }
}

// "event<|>path<|>path" sends one event named by its first field at once, with the remaining
// fields as lines of its parameter list.
void TClient::CmdGetValues(const std::string& value) {
    std::string event = PseudoArg(value, 0);
    bool hasRest = false;
    std::string paths = RestAsLines(value, hasRest);
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed(event);
    s->SetParameterList(paths);
    s->BuildMessage();
    s->SendEvent();
}

namespace {

// Copies a file (u3::CopyDeliveredFile, which the tests' stand-in client uses too).
void CopyClientFile(const std::string& source, const std::string& target) {
    // Only EFileError is turned into EVclError; any other exception passes through unchanged.
    try {
        u3::CopyDeliveredFile(source, target);
    } catch (const u3::EFileError& e) {
        throw vcl::EVclError(e.what());
    }
}

// Entry attributes of a file search: hidden entries (a name that begins with ".") and folders
// are found only when the attribute mask holds their bit.
constexpr int64_t kAttrHidden = 0x02;
// Bits tested against the attribute number of _GetFileList.
constexpr int64_t kAttrDirectory = 0x10;

// The whole size of a file (64-bit); -1 for a name that does not exist or is a folder.
int64_t FileSize(const std::string& file) {
    // The error_code keeps a missing or unreadable path from throwing; a link to a regular file
    // counts by its target.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return -1;
    int64_t size = u3::GetFileSize64(file);
    return size < 0 ? -1 : size;
}

// True when the command line starts the configured live-update program: an existing regular
// file whose name is that program's name (without regard to case).
bool IsLiveUpdateCommand(const std::string& commandLine, const std::string& program) {
    // The first argument must be an existing regular file whose file name, in any folder, equals
    // the trimmed program name without regard to case; a blank program refuses every line.
    std::vector<std::string> args = u3::SplitCommandLine(commandLine);
    if (args.empty() || vcl::Trim(program).empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(args.front(), ec)) return false;
    return vcl::SameText(fs::path(args.front()).filename().string(), vcl::Trim(program));
}

}  // namespace

namespace {
// Shared by every client; command names are matched without regard to case.
std::vector<std::pair<std::string, TClient::TCommandHandler>>& CommandRegistry() {
    static std::vector<std::pair<std::string, TClient::TCommandHandler>> r;
    return r;
}
}  // namespace

// A repeated name replaces the handler in its place. A null handler can be stored, and RunCommand
// then falls through to the built-in commands.
void TClient::RegisterCommand(const std::string& command, TCommandHandler handler) {
    auto& r = CommandRegistry();
    for (auto& e : r)
        if (vcl::SameText(e.first, command)) {
            e.second = std::move(handler);
            return;
        }
    r.emplace_back(command, std::move(handler));
}

void TClient::RunCommand(const std::string& command, const std::string& value) {
    for (const auto& e : CommandRegistry())
        if (vcl::SameText(e.first, command) && e.second) {
            // The handler is copied first, so a handler that registers commands can't destroy the
            // function that is running.
            TCommandHandler h = e.second;
            h(*this, value);
            return;
        }
    // Registered handlers have already been tried, so they override both the no-ops and the
    // branches below.
    const std::string c = vcl::UpperCase(command);
    for (const char* n : kNoOpCommands)
        if (vcl::UpperCase(n) == c) return;
    if (c == "_CALLBACK") {
        // "cb<|>text" answers callback "cb" with "text"; an empty callback name sends nothing.
        std::string cb = PseudoArg(value, 0);
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendCallbackResult(cb, PseudoArg(value, 1));
    } else if (c == "_CLEARLANGTEXTLISTS") {
        ClearLangTextLists();
    } else if (c == "_CREATE") {
        CreateClientComponent(PseudoArg(value, 0), PseudoArg(value, 1), PseudoArg(value, 2));
    } else if (c == "_CREATEFORM" || c == "_CREATEFORMMODAL") {
        std::string name = PseudoArg(value, 0), alias = PseudoArg(value, 1);
        // An alias already in use opens no second form. An empty alias skips this check, and
        // OpenForm then uses the name.
        if (!alias.empty() && FForms.Find(alias)) return;
        Te3_ClientForm* f = OpenForm(name, alias);
        // The modal variant only adds an OnActivate handler that passes the form to the event
        // list, and only when the form text has none of its own.
        if (f && c == "_CREATEFORMMODAL" && !f->GetEvent("OnActivate")) {
            f->SetEvent("OnActivate", "TNotifyEvent",
                        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([](vcl::TObject* s) {
                                            if (TEventList* e = EventList())
                                                e->ActivateClientForm(s);
                                        })));
        }
    } else if (c == "_CREATEFRAME") {
        OpenFrame(PseudoArg(value, 0), PseudoArg(value, 1));
    } else if (c == "_EVENTFUNCTION") {
        CmdEventFunction(value);
    } else if (c == "_FILEEXISTS") {
        // "path<|>cb" answers "1" only for an existing regular file, so a folder answers "0".
        std::string cb = PseudoArg(value, 1);
        std::error_code ec;
        bool exists = fs::is_regular_file(PseudoArg(value, 0), ec);
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendCallbackResult(cb, exists ? "1" : "0");
    } else if (c == "_FORCEDIRECTORIES") {
        std::error_code ec;
        // The whole value is the path, and errors are ignored.
        if (!value.empty()) fs::create_directories(value, ec);
    } else if (c == "_GETVALUES") {
        CmdGetValues(value);
    } else if (c == "_MESSAGE") {
        int64_t n = 0;
        vcl::TryStrToInt64(PseudoArg(value, 2), n);
        // Six fields go to the host in order; the third is parsed as a 64-bit number and narrowed
        // to int.
        SendHostMessage(PseudoArg(value, 0), PseudoArg(value, 1), static_cast<int>(n),
                        PseudoArg(value, 3), PseudoArg(value, 4), PseudoArg(value, 5));
    } else if (c == "_PROCESSMESSAGES") {
        vcl::Application().ProcessMessages();
    } else if (c == "_RESTOREAPPLICATION") {
        vcl::Application().Minimize();
        vcl::Application().Restore();
    } else if (c == "_SETVARIABLE") {
        // Three fields go to the variable list.
        FVariables.SetVariable(PseudoArg(value, 0), PseudoArg(value, 1), PseudoArg(value, 2));
    } else if (c == "_SHOWMESSAGE") {
        CmdShowMessage(value, false);
    } else if (c == "_SHOWMESSAGECHECK") {
        CmdShowMessage(value, true);
    } else if (c == "_TITLE") {
        vcl::Application().SetTitle(value);
    } else if (c == "_COPYFILE") {
        std::string target = PseudoArg(value, 1), cb = PseudoArg(value, 2);
        CopyClientFile(PseudoArg(value, 0), target);  // a failure leaves the command
        std::error_code ec;
        // A folder target is checked for the source's file name inside it: "/a/b.txt<|>/out<|>cb"
        // with "/out" a folder checks "/out/b.txt". The reply is 1 or 0.
        bool ok = fs::exists(fs::is_directory(target, ec)
                                 ? (fs::path(target) / fs::path(PseudoArg(value, 0)).filename())
                                 : fs::path(target),
                             ec);
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendModalResult(cb, ok ? 1 : 0);
    } else if (c == "_SENDFILE" || c == "_RECEIVEFILE") {
        // Both take "first<|>second<|>cb"; _SendFile copies first to second and _ReceiveFile
        // second to first. The callback gets an empty error on success.
        bool send = c == "_SENDFILE";
        std::string from = PseudoArg(value, send ? 0 : 1), to = PseudoArg(value, send ? 1 : 0),
                    cb = PseudoArg(value, 2);
        // A failed copy answers -1 with its reason (the input "ErrorText").
        std::string error;
        try {
            CopyClientFile(from, to);
        } catch (const std::exception& ex) {
            error = ex.what();
            // A non-standard exception is not caught and leaves the command.
            if (error.empty()) error = "Cannot copy " + from;
        }
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendFileResult(cb, error);
    } else if (c == "_GETFILELIST") {
        std::string mask = PseudoArg(value, 0), cb = PseudoArg(value, 2);
        int64_t attributes = 0;
        // An unreadable attribute number becomes 0, which lists plain, non-hidden entries only.
        if (!vcl::TryStrToInt64(PseudoArg(value, 1), attributes)) attributes = 0;
        std::string dir = u3::ExtractPathPart(mask);
        std::string pattern = mask.substr(dir.size());
        std::string files;
        int64_t total = 0;
        std::error_code ec;
        for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name == "." || name == ".." || !u3::MatchesMask(name, pattern)) continue;
            // Plain files always; folders and hidden entries only when the mask asks for them.
            if (it->is_directory(ec) && !(attributes & kAttrDirectory)) continue;
            if (name.front() == '.' && !(attributes & kAttrHidden)) continue;
            if (!files.empty()) files += "||";
            files += dir + name;
            total += FileSize(dir + name);
        }
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendFilesResult(cb, true, files, 0, total);
    } else if (c == "_GETFILELISTSIZE") {
        std::string cb = PseudoArg(value, 1);
        int64_t total = 0;
        // One name a line, as a string list splits them: an empty line names no file (-1).
        u3::TStringList names;
        // "a||b" with files of 10 and 20 bytes gives 30.
        names.SetText(u3::ReplaceAll(PseudoArg(value, 0), "||", "\r\n"));
        for (int i = 0; i < names.Count(); ++i) total += FileSize(names[i]);
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendFilesSize(cb, total);
    } else if (c == "_GETINIFILE") {
        // "file<|>section<|>key<|>default<|>cb": a key reads one value with its default; a section
        // alone reads the section's text; neither reads the whole file.
        std::string file = PseudoArg(value, 0), section = PseudoArg(value, 1),
                    key = PseudoArg(value, 2);
        std::string def = PseudoArg(value, 3), cb = PseudoArg(value, 4);
        std::string found;
        if (!vcl::Trim(key).empty()) {
            found = u3::ReadIniString(file, section, key, def);
        } else if (!vcl::Trim(section).empty()) {
            u3::TStringList list;
            u3::ReadIniSection(file, section, list);
            found = list.Text();
        } else if (!u3::ReadFileText(file, found)) {
            throw vcl::EVclError("Cannot open file " +
                                 file);  // a missing file read whole leaves the command
        }
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendCallbackResult(cb, found);
    } else if (c == "_SETINIFILE") {
        // Four fields in order: file, section, key, value.
        u3::WriteIniString(PseudoArg(value, 0), PseudoArg(value, 1), PseudoArg(value, 2),
                           PseudoArg(value, 3));
    } else if (c == "_SHELLEXECUTE" || c == "_STARTURL") {
        // Only an existing file or folder, or an http, https or mailto address, and never
        // through a command interpreter.
        std::string target = vcl::Trim(value), argument;
        // The trimmed value is used whole, not split into fields. A refused or failed open is only
        // logged.
        if (!platform::ShellTargetAllowed(target, argument) || !platform::Shell().Open(target))
            u3::AppLogger().Log(1, "Client command " + command + " refused to open " + target);
    } else if (c == "_RUNLIVEUPDATE") {
        // "command line<|>cb": the program runs, and the client waits for it, only when
        // IsLiveUpdateCommand accepts the line. The callback gets "" in both cases.
        std::string line = PseudoArg(value, 0);
        if (IsLiveUpdateCommand(line, LiveUpdateProgram))
            u3::RunProgramAndWait(line);
        else
            u3::AppLogger().Log(1, "Client command " + command + " refused to start " + line);
        std::string cb = PseudoArg(value, 1);
        if (cb.empty()) return;
        RaiseCallback(cb);
        if (TEventList* e = EventList()) e->SendCallbackResult(cb, "");
    } else {
        // An unknown command is logged but not raised, so writing its property can't fail the
        // caller.
        u3::AppLogger().Log(1, "Client command " + command + " is not available in this client");
    }
}

}  // namespace e3
