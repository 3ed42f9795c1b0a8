// JPEG and TIFF checks of attachments through libjpeg and libtiff. Both libraries load when a
// check first needs them, not with the program: most runs never check an attachment, and the
// two (with the codecs libtiff brings) are a good part of what the loader does at start.
#include "g3AnnexF.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "u3LoadedLibrary.h"

extern "C" {
#include <jpeglib.h>
#include <tiffio.h>
}

namespace e3 {

namespace {

struct TJpegApi {
    u3::TLoadedLibrary Lib{kJPEGLibraryName};
    decltype(&::jpeg_std_error) jpeg_std_error;
    decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress;
    decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress;
    decltype(&::jpeg_stdio_src) jpeg_stdio_src;
    decltype(&::jpeg_read_header) jpeg_read_header;
    decltype(&::jpeg_start_decompress) jpeg_start_decompress;
    decltype(&::jpeg_read_scanlines) jpeg_read_scanlines;
    decltype(&::jpeg_finish_decompress) jpeg_finish_decompress;
    TJpegApi() {
        U3_TAKE_FUNCTION(Lib, jpeg_std_error);
        U3_TAKE_FUNCTION(Lib, jpeg_CreateDecompress);
        U3_TAKE_FUNCTION(Lib, jpeg_destroy_decompress);
        U3_TAKE_FUNCTION(Lib, jpeg_stdio_src);
        U3_TAKE_FUNCTION(Lib, jpeg_read_header);
        U3_TAKE_FUNCTION(Lib, jpeg_start_decompress);
        U3_TAKE_FUNCTION(Lib, jpeg_read_scanlines);
        U3_TAKE_FUNCTION(Lib, jpeg_finish_decompress);
    }
};

struct TTiffApi {
    u3::TLoadedLibrary Lib{kTIFFLibraryName};
    decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
    decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
    decltype(&::TIFFOpenExt) TIFFOpenExt;
    decltype(&::TIFFGetField) TIFFGetField;
    decltype(&::TIFFClose) TIFFClose;
    TTiffApi() {
        U3_TAKE_FUNCTION(Lib, TIFFOpenOptionsAlloc);
        U3_TAKE_FUNCTION(Lib, TIFFOpenOptionsFree);
        U3_TAKE_FUNCTION(Lib, TIFFOpenOptionsSetErrorHandlerExtR);
        U3_TAKE_FUNCTION(Lib, TIFFOpenOptionsSetWarningHandlerExtR);
        U3_TAKE_FUNCTION(Lib, TIFFOpenOptionsSetMaxSingleMemAlloc);
        U3_TAKE_FUNCTION(Lib, TIFFOpenExt);
        U3_TAKE_FUNCTION(Lib, TIFFGetField);
        U3_TAKE_FUNCTION(Lib, TIFFClose);
    }
};

// Loaded once, at the first check (made on any thread); never unloaded.
const TJpegApi& Jpeg() {
    static const TJpegApi api;
    return api;
}
const TTiffApi& Tiff() {
    static const TTiffApi api;
    return api;
}

struct TJpegErrors {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};

// Errors and corrupt-data warnings end the decoding through the jump, never the process.
extern "C" void JpegFail(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<TJpegErrors*>(cinfo->err)->Jump, 1);
}
extern "C" void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) longjmp(reinterpret_cast<TJpegErrors*>(cinfo->err)->Jump, 1);
}
extern "C" void JpegSilent(j_common_ptr) {}

// A progressive file may hold very many scans, each a pass over the whole image.
constexpr int kMaxScans = 1000;
extern "C" void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        longjmp(reinterpret_cast<TJpegErrors*>(cinfo->err)->Jump, 1);
}

// Decodes the whole image; no local with a destructor may live across the jump.
bool DecodeJpeg(const TJpegApi& jpeg, FILE* f) {
    jpeg_decompress_struct cinfo;
    TJpegErrors err;
    jpeg_progress_mgr progress;
    JSAMPARRAY row = nullptr;
    cinfo.err = jpeg.jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegFail;
    err.Mgr.emit_message = JpegMessage;
    err.Mgr.output_message = JpegSilent;
    if (setjmp(err.Jump)) {
        jpeg.jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg.jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    // Memory for a whole-image buffer (progressive files) stays bounded.
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    jpeg.jpeg_stdio_src(&cinfo, f);
    jpeg.jpeg_read_header(&cinfo, TRUE);
    jpeg.jpeg_start_decompress(&cinfo);
    row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                     cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg.jpeg_read_scanlines(&cinfo, row, 1);
    jpeg.jpeg_finish_decompress(&cinfo);
    jpeg.jpeg_destroy_decompress(&cinfo);
    return true;
}

// Messages go nowhere; a ResolutionUnit that libtiff refuses as out of range is remembered,
// since the tag then reads as absent.
extern "C" int TiffMessage(TIFF*, void* userData, const char*, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (std::strstr(text, "ResolutionUnit")) *static_cast<bool*>(userData) = true;
    return 1;
}

struct TTiffCloser {
    void operator()(TIFF* t) const { Tiff().TIFFClose(t); }
};

// The library's error as the check's reason.
bool Unavailable(const std::string& error, std::string* reason) {
    if (reason) *reason = error;
    return false;
}

}  // namespace

const char* const kJPEGLibraryName = E3_JPEG_SONAME;
const char* const kTIFFLibraryName = E3_TIFF_SONAME;

bool CheckJPEGAnnexF(const std::string& fileName, std::string* reason) {
    const TJpegApi& jpeg = Jpeg();
    if (!jpeg.Lib.Loaded()) return Unavailable(jpeg.Lib.Error(), reason);
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    bool ok = DecodeJpeg(jpeg, f);
    std::fclose(f);
    return ok;
}

bool CheckTIFFAnnexF(const std::string& fileName, std::string* reason) {
    const TTiffApi& tiff = Tiff();
    if (!tiff.Lib.Loaded()) return Unavailable(tiff.Lib.Error(), reason);
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(
        tiff.TIFFOpenOptionsAlloc(), tiff.TIFFOpenOptionsFree);
    if (!opts) return false;
    bool badUnit = false;
    tiff.TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), TiffMessage, &badUnit);
    tiff.TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), TiffMessage, &badUnit);
    tiff.TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), 256 * 1024 * 1024);
    std::unique_ptr<TIFF, TTiffCloser> tif(tiff.TIFFOpenExt(fileName.c_str(), "r", opts.get()));
    if (!tif) return false;
    uint16_t compression = 0;
    if (!tiff.TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) || compression != 4)
        return false;
    uint16_t unit = 0;
    float xres = 0, yres = 0;
    uint32_t width = 0, length = 0;
    if (!tiff.TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit)) unit = badUnit ? 0 : 2;
    bool hasX = tiff.TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
    bool hasY = tiff.TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
    bool hasW = tiff.TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    bool hasL = tiff.TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
    double factor;
    switch (unit) {
        case 2: {
            auto allowed = [](float r) { return r == 200.0f || r == 300.0f || r == 400.0f; };
            if (!allowed(xres) || !allowed(yres)) return false;
            factor = 25.4;
            break;
        }
        case 3:
            factor = 10.0;
            break;
        default:  // no unit, or one that TIFF does not define: the size cannot be known
            return false;
    }
    // Without a resolution or size (or with a resolution of 0) the size cannot be known.
    if (!hasX || !hasY || !hasW || !hasL || !(xres > 0) || !(yres > 0)) return false;
    double w = width / static_cast<double>(xres) * factor;
    double h = length / static_cast<double>(yres) * factor;
    return (w < 170 && h < 255) || (w < 255 && h < 170);
}

}  // namespace e3
