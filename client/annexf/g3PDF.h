// The attachment rules (Annex F) on PDF files and the check that applies them in order. The
// reader they ask is g3PDFDocument.h: the file and its object scan (g3PDFFile.h), the
// cross-reference (g3PDFXRef.h), stream decoding (g3PDFStreams.h) and the PDF syntax
// (g3PDFSyntax.h), each a unit of its own.
#pragma once

#include <functional>
#include <string>

#include "g3PDFDocument.h"

namespace e3 {

// Looks a translated text up by key, the English text being the default.
using TTranslateText = std::function<std::string(const std::string& key, const std::string& def)>;
// Receives one line for each part of a file the reader could not read (a stream it could not
// decode, a cap reached).
using TPDFLog = std::function<void(const std::string& message)>;

// The page-box rule on the raw file: no page larger than 227 x 312 mm, upright or turned.
bool CheckPDFPageSizes(const std::string& fileName);
bool CheckPDFPageSizes(TPDFFile& file);
// The whole Annex F check of a PDF file; on a failure with a known reason, `reason` holds it.
// What the reader could not read is passed to `log`.
bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate = {}, const TPDFLog& log = {});

}  // namespace e3
