// The Annex F checks of JPEG and TIFF attachments. Both libraries report their errors to
// handlers of ours, so a damaged file fails the check instead of ending the process; both load
// at the first check.
#pragma once

#include <string>

namespace e3 {

// The libraries the checks load at their first use (their sonames).
extern const char* const kJPEGLibraryName;
extern const char* const kTIFFLibraryName;

// The file decodes as a JPEG image. Where libjpeg cannot be loaded the check fails and `reason`
// (when given) says which library and why; it is left as it was otherwise.
bool CheckJPEGAnnexF(const std::string& fileName, std::string* reason = nullptr);
// The first image of the TIFF file is CCITT Group 4, at 200, 300 or 400 dpi (any resolution per
// centimetre), and fits 170 x 255 mm upright or turned. Where libtiff cannot be loaded the check
// fails and `reason` (when given) says which library and why.
bool CheckTIFFAnnexF(const std::string& fileName, std::string* reason = nullptr);

}  // namespace e3
