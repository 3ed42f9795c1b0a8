#include "vclGraphics.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "vclFontsDeferred.h"

namespace vcl {

namespace {
// The classic Windows scheme, by system colour index.
const uint32_t kSystemRgb[] = {
    0xC8D0D4, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8,
    0x808080, 0x808080, 0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000,
    0xFFFFE1, 0xB5B5B5, 0x000080, 0xA6CAF0, 0xC0C0C0, 0x316AC5, 0xECE9D8,
};
// Faces of the same metrics as the fonts that text forms name, best first. The Liberation
// and Croscore families keep the widths of Arial, Times New Roman and Courier New; the
// classic dialog faces were drawn on Arial's widths; Tahoma comes with Wine's fonts.
struct TFontSubstitute {
    const char* Name;
    const char* Faces[3];
};
const TFontSubstitute kFontSubstitutes[] = {
    {"MS Sans Serif", {"Liberation Sans", "Arimo", nullptr}},
    {"Microsoft Sans Serif", {"Liberation Sans", "Arimo", nullptr}},
    {"FM Sans Serif", {"Liberation Sans", "Arimo", nullptr}},
    {"MS Shell Dlg", {"Liberation Sans", "Arimo", nullptr}},
    {"MS Shell Dlg 2", {"Tahoma", "Liberation Sans", "Arimo"}},
    {"Tahoma", {"Tahoma", "Liberation Sans", "Arimo"}},
    {"Arial", {"Liberation Sans", "Arimo", nullptr}},
    {"Helvetica", {"Liberation Sans", "Arimo", nullptr}},
    {"Times New Roman", {"Liberation Serif", "Tinos", nullptr}},
    {"Times", {"Liberation Serif", "Tinos", nullptr}},
    {"Courier New", {"Liberation Mono", "Cousine", nullptr}},
    {"Courier", {"Liberation Mono", "Cousine", nullptr}},
};

// Font files that fontconfig does not list but that the system installs (Wine's Tahoma). Wine's
// bold Tahoma draws thinner strokes than its regular face, so bold text would not look bold:
// without it Qt emboldens the regular face.
const char* const kExtraFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
};

// DeferFontSubstitutes was called and no application has taken that yet.
bool gSubstitutesDeferred = false;
// The font configuration's reading that DeferFontSubstitutes began; invalid when none was.
std::shared_future<void> gFontConfigurationRead;
}  // namespace

void DeferFontSubstitutes() {
    gSubstitutesDeferred = true;
    // The font library Qt reads the configuration with; found among the loaded libraries, so
    // that a Qt built without it has nothing read here. Its reading is safe from any thread and
    // is kept for the process: Qt then finds it made.
    const auto init = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!init || gFontConfigurationRead.valid()) return;
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> read = done->get_future().share();
    try {
        std::thread([init, done] {
            init();
            done->set_value();
        }).detach();
    } catch (const std::system_error&) {
        return;  // no thread to be had: Qt reads the configuration when it needs it
    }
    gFontConfigurationRead = std::move(read);
}

bool TakeFontSubstitutesDeferred() {
    return std::exchange(gSubstitutesDeferred, false);
}

namespace {
std::once_flag gSubstitutesOnce;

// The substitutes' registration itself, once per process, on whichever thread comes first (the
// other waits for it). The font database's functions are safe from any thread.
void RegisterSubstitutesOnce() {
    std::call_once(gSubstitutesOnce, [] {
        for (const char* file : kExtraFontFiles)
            if (QFileInfo::exists(QString::fromLatin1(file)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList installed = QFontDatabase::families();
        for (const auto& s : kFontSubstitutes) {
            QStringList faces;
            for (const char* f : s.Faces)
                if (f && installed.contains(QString::fromLatin1(f), Qt::CaseInsensitive) &&
                    QString::fromLatin1(f).compare(QString::fromLatin1(s.Name),
                                                   Qt::CaseInsensitive) != 0)
                    faces << QString::fromLatin1(f);
            if (!faces.isEmpty()) QFont::insertSubstitutions(QString::fromLatin1(s.Name), faces);
        }
    });
}
}  // namespace

void BeginFontSubstitutes() {
    // Without a reading begun on a thread, RegisterFontSubstitutes does all of it.
    if (!gFontConfigurationRead.valid()) return;
    try {
        std::thread([read = gFontConfigurationRead] {
            read.wait();
            RegisterSubstitutesOnce();
        }).detach();
    } catch (const std::system_error&) {
        // no thread to be had: RegisterFontSubstitutes registers them
    }
}

void RegisterFontSubstitutes() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // A reading of the font configuration under way ends first: Qt would read it again.
    if (gFontConfigurationRead.valid()) gFontConfigurationRead.wait();
    // Registered here, or by the thread BeginFontSubstitutes began: then this waits for it.
    RegisterSubstitutesOnce();
}

QColor ColorToQColor(TColor c) {
    if (c == clNone || c == clDefault) return {};
    if (static_cast<uint32_t>(c) & 0xFF000000u) {
        uint32_t idx = static_cast<uint32_t>(c) & 0xFFu;
        if (idx < sizeof(kSystemRgb) / sizeof(kSystemRgb[0])) {
            uint32_t rgb = kSystemRgb[idx];
            return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
        return QColor(0, 0, 0);
    }
    uint32_t u = static_cast<uint32_t>(c);
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& c) {
    if (!c.isValid()) return clNone;
    return static_cast<TColor>(static_cast<uint32_t>(c.red()) |
                               (static_cast<uint32_t>(c.green()) << 8) |
                               (static_cast<uint32_t>(c.blue()) << 16));
}

const std::vector<std::string>& FontStyleNames() {
    static const std::vector<std::string> names = {"fsBold", "fsItalic", "fsUnderline",
                                                   "fsStrikeOut"};
    return names;
}

TClassInfo& TFont::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TFont", &TPersistent::StaticClass());
        TPropBuilder<TFont>(c)
            .Str("Name", &TFont::Name, &TFont::SetName)
            .Int("Size", &TFont::Size, &TFont::SetSize)
            .Int("Height", &TFont::Height, &TFont::SetHeight)
            .Set("Style", FontStyleNames(), &TFont::Style, &TFont::SetStyle)
            .Color("Color", &TFont::Color, &TFont::SetColor)
            .Int("Charset", &TFont::Charset, &TFont::SetCharset);
        return c;
    }();
    return info;
}

TFont::TFont() = default;

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::SetName(const std::string& n) {
    if (n == FName) return;
    FName = n;
    Changed();
}

int TFont::Size() const {
    return static_cast<int>(std::lround(-static_cast<double>(FHeight) * 72.0 / kPixelsPerInch));
}

void TFont::SetSize(int points) {
    SetHeight(-static_cast<int>(std::lround(static_cast<double>(points) * kPixelsPerInch / 72.0)));
}

void TFont::SetHeight(int h) {
    if (h == FHeight) return;
    FHeight = h;
    Changed();
}

void TFont::SetStyle(int64_t s) {
    if (s == FStyle) return;
    FStyle = s;
    Changed();
}

void TFont::SetColor(TColor c) {
    if (c == FColor) return;
    FColor = c;
    Changed();
}

void TFont::SetCharset(int c) {
    if (c == FCharset) return;
    FCharset = c;
    Changed();
}

void TFont::Assign(const TFont& o) {
    FName = o.FName;
    FHeight = o.FHeight;
    FStyle = o.FStyle;
    FColor = o.FColor;
    FCharset = o.FCharset;
    Changed();
}

QFont TFont::ToQFont() const {
    QFont f(QString::fromStdString(FName));
    // The stored height stays as set; what reaches the painter is kept within what a screen
    // can show, so that an absurd value from a form or a reply renders nothing huge.
    int64_t px = std::min<int64_t>(std::llabs(static_cast<int64_t>(FHeight)), kMaxFontPixels);
    if (px > 0) f.setPixelSize(static_cast<int>(px));
    f.setBold(FStyle & fsBold);
    f.setItalic(FStyle & fsItalic);
    f.setUnderline(FStyle & fsUnderline);
    f.setStrikeOut(FStyle & fsStrikeOut);
    return f;
}

}  // namespace vcl
