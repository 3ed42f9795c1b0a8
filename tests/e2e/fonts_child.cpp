// A child of the start tests: the font substitutes of a program's start, as a process of its
// own (the font configuration is read once per process). Prints one line per font that text
// forms name: "<name>: <its substitutes joined by ','>", in the order of the table below.
//   e2e_fonts_child now        the application registers the substitutes as it is made
//   e2e_fonts_child deferred   as e3admin starts: the reading begun before the application,
//                              the substitutes registered beside the program's other work
//                              once it is made, the program waiting for them afterwards
//   e2e_fonts_child end-early  the reading begun and the process ended at once, whether the
//                              reading is over or not; prints nothing, ends with 0
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "vclFontsDeferred.h"
#include "vclGraphics.h"
#include "vclPeer.h"

namespace {
const char* const kNames[] = {"MS Sans Serif", "MS Shell Dlg 2", "Tahoma", "Arial",
                              "Times New Roman", "Courier New"};

void PrintSubstitutes() {
    for (const char* name : kNames)
        std::printf("%s: %s\n", name,
                    QFont::substitutes(QString::fromLatin1(name)).join(',').toUtf8().constData());
}
}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc == 2 ? argv[1] : "";
    if (std::strcmp(mode, "end-early") == 0) {
        vcl::DeferFontSubstitutes();
        return 0;
    }
    const bool deferred = std::strcmp(mode, "deferred") == 0;
    if (!deferred && std::strcmp(mode, "now") != 0) {
        std::fprintf(stderr, "usage: e2e_fonts_child now|deferred|end-early\n");
        return 2;
    }
    if (deferred) vcl::DeferFontSubstitutes();
    vcl::TQApplication app(argc, argv);
    if (deferred) vcl::RegisterFontSubstitutes();
    PrintSubstitutes();
    return 0;
}
