#include "DraftGlyphs.h"

namespace font {

Result<DraftGlyphsResult> draftGlyphs(const QStringList& folders, const DraftOptions&) {
    Result<Writing> writing = readCutFolders(folders);
    if (!writing.ok()) return writing.asFailure();
    DraftGlyphsResult out;
    out.writing = std::move(writing).value();
    return out;
}

}  // namespace font
