// A child of the start tests: the program started as e3admin's main starts it, on a demo
// installation, to its login window, which is cancelled at once. When the login window shows,
// the child prints "login shown" and then one line "loaded: <file>" for each image-format
// plug-in the process has loaded by then. After the program's run it reads a picture the way
// that loads those plug-ins (the format detected) and prints "after detection: <count of the
// plug-ins then loaded>", so that the caller knows the plug-ins are there to be seen.
// With "libraries" it prints, once the login window shows, one line "library: <file>" for each
// library of those the program loads at their first use (the attachment checks' libjpeg and
// libtiff, omniORB with the CORBA module) that is mapped by then; after the run it uses each the
// way the program does (an attachment check, a factory bound) and prints "after first use:
// <count of them then mapped>". With "end" it prints, after the run (the program's end begun),
// whether a page it maps and then unmaps is gone: "after the end: an unmapped page is gone".
//   e2e_start_child <installation>/bin/e3admin [libraries|end]
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "TourDriver.h"
#include "e3Program.h"
#include "factory_mtdORBC.h"
#include "g3AnnexF.h"
#include "e3ProgramRegister.h"
#include "u3Utils.h"
#include "vclFontsDeferred.h"
#include "vclGraphics.h"
#include "vclPeer.h"

namespace {

// The image-format plug-ins mapped into this process.
std::set<std::string> LoadedImageFormatPlugins() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("/imageformats/", at) != std::string::npos)
            files.insert(line.substr(at));
    }
    return files;
}

// Those of the libraries loaded at their first use (the attachment checks' two first, with `all`
// omniORB and the CORBA module too) that are mapped into this process.
std::set<std::string> LoadedFirstUseLibraries(bool all) {
    static const char* const kNames[] = {"libjpeg.so", "libtiff.so", "libomniORB4.so",
                                         "e3corba.so"};
    const size_t count = all ? 4 : 2;
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos || line.find('/') == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        for (size_t i = 0; i < count; ++i)
            if (file.compare(0, std::strlen(kNames[i]), kNames[i]) == 0) files.insert(file);
    }
    return files;
}

// Whether a page this process maps, writes and unmaps is gone from its address space.
bool UnmappedPageIsGone() {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    *static_cast<volatile char*>(p) = 42;
    if (::munmap(p, page) != 0) return false;
    // msync fails with ENOMEM on an address that is not mapped.
    return ::msync(p, page, MS_ASYNC) != 0 && errno == ENOMEM;
}

}  // namespace

int main(int argc, char** argv) {
    const bool libraries = argc == 3 && std::strcmp(argv[2], "libraries") == 0;
    const bool end = argc == 3 && std::strcmp(argv[2], "end") == 0;
    if (argc != 2 && !libraries && !end) {
        std::fprintf(stderr, "usage: e2e_start_child <installation>/bin/e3admin [libraries|end]\n");
        return 2;
    }
    // The start of e3admin's main.
    u3::SetExeFileName(argv[1]);
    e3admin::PrepareEnvironment();
    vcl::DeferFontSubstitutes();
    vcl::TQApplication app(argc, argv);
    e3admin::BeginRegisterProgramParts();
    e3admin::StartProgram({}, true);
    vcl::RegisterFontSubstitutes();
    tour::TScriptedDriver driver;
    bool shown = false;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        shown = true;
        std::printf("login shown\n");
        if (libraries) {
            for (const std::string& file : LoadedFirstUseLibraries(true))
                std::printf("library: %s\n", file.c_str());
        } else {
            for (const std::string& file : LoadedImageFormatPlugins())
                std::printf("loaded: %s\n", file.c_str());
        }
        std::fflush(stdout);
        login.SetModalResult(vcl::mrCancel);
    };
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({}, true);
    vcl::SetModalDriver(nullptr);
    if (end) {
        std::printf("after the end: an unmapped page is %s\n",
                    UnmappedPageIsGone() ? "gone" : "kept");
        return shown && rc == 0 ? 0 : 1;
    }
    if (libraries) {
        std::string reason;
        e3::CheckJPEGAnnexF("/nonexistent/e3start.jpg", &reason);
        e3::CheckTIFFAnnexF("/nonexistent/e3start.tif", &reason);
        // An address that cannot be bound: the ORB side loads, nothing is tried.
        tool::TmtdORBFactory factory("IDL:e3start:1.0", "nowhere");
        std::printf("after first use: %zu%s%s\n", LoadedFirstUseLibraries(true).size(),
                    reason.empty() ? "" : " ", reason.c_str());
        return shown && rc == 0 ? 0 : 1;
    }
    // A picture read with its format detected: the reader asks every plug-in.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "PNG");
    QBuffer in(&png);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "png");
    reader.read();
    std::printf("after detection: %zu\n", LoadedImageFormatPlugins().size());
    return shown && rc == 0 ? 0 : 1;
}
