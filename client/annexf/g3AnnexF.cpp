// JPEG and TIFF checks of attachments through libjpeg and libtiff.
#include "g3AnnexF.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <tiffio.h>
}

namespace e3 {

namespace {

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
bool DecodeJpeg(FILE* f) {
    jpeg_decompress_struct cinfo;
    TJpegErrors err;
    jpeg_progress_mgr progress;
    JSAMPARRAY row = nullptr;
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegFail;
    err.Mgr.emit_message = JpegMessage;
    err.Mgr.output_message = JpegSilent;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Memory for a whole-image buffer (progressive files) stays bounded.
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                     cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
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
    void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

bool CheckJPEGAnnexF(const std::string& fileName) {
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    bool ok = DecodeJpeg(f);
    std::fclose(f);
    return ok;
}

bool CheckTIFFAnnexF(const std::string& fileName) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                      TIFFOpenOptionsFree);
    if (!opts) return false;
    bool badUnit = false;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), TiffMessage, &badUnit);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), TiffMessage, &badUnit);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), 256 * 1024 * 1024);
    std::unique_ptr<TIFF, TTiffCloser> tif(TIFFOpenExt(fileName.c_str(), "r", opts.get()));
    if (!tif) return false;
    uint16_t compression = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) || compression != 4)
        return false;
    uint16_t unit = 0;
    float xres = 0, yres = 0;
    uint32_t width = 0, length = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit)) unit = badUnit ? 0 : 2;
    bool hasX = TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
    bool hasY = TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
    bool hasW = TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    bool hasL = TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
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
