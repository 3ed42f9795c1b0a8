// The Annex F checks of JPEG and TIFF attachments. Both libraries report their errors to
// handlers of ours, so a damaged file fails the check instead of ending the process.
#pragma once

#include <string>

namespace e3 {

// The file decodes as a JPEG image.
bool CheckJPEGAnnexF(const std::string& fileName);
// The first image of the TIFF file is CCITT Group 4, at 200, 300 or 400 dpi (any resolution per
// centimetre), and fits 170 x 255 mm upright or turned.
bool CheckTIFFAnnexF(const std::string& fileName);

}  // namespace e3
