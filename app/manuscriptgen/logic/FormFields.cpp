/*
 * Keeps the form's controls, record keys, conversion rules and label names in one constant table,
 * and offers views and lookups over it. The functions hand out pointers into that table or a span
 * of it, so callers own nothing and the results stay valid for the whole run. The entries of the
 * fixed combo boxes are supplied here too, because their order gives meaning to the index that the
 * table's ComboIndex rule converts.
 */
#include "FormFields.h"

#include "PaperSizes.h"

#include <array>

namespace TemplateForm {

namespace {

using K = Kind;
using R = Rule;

// Row order is behaviour, as callers walk the table from top to bottom. Control names are unique
// but keys are not: the six reference-line rows share HorReflineList, so their order among
// themselves matters too and a search by key would be ambiguous. A label is named only for lengths
// in px; the two ratios also use the Number rule but have nullptr, as centimetres mean nothing for
// them.
constexpr std::array kFields{
    FormField{"txtTemplateTitle", "Title", K::TextField, R::Verbatim, nullptr},
    FormField{"txtUid", "Uid", K::TextField, R::Verbatim, nullptr},
    FormField{"cmbPageSize", "PaperSizeTag", K::FixedCombo, R::ComboIndex, nullptr},
    FormField{"cmbPageOrient", "PaperDirectionTag", K::FixedCombo, R::ComboIndex, nullptr},
    FormField{"txtMarginL", "MarginL", K::TextField, R::Number, "lblMarginL"},
    FormField{"txtMarginT", "MarginT", K::TextField, R::Number, "lblMarginT"},
    FormField{"txtMarginR", "MarginR", K::TextField, R::Number, "lblMarginR"},
    FormField{"txtMarginB", "MarginB", K::TextField, R::Number, "lblMarginB"},
    FormField{"txtPaddingX", "PaddingX", K::TextField, R::Number, "lblPaddingX"},
    FormField{"txtPaddingY", "PaddingY", K::TextField, R::Number, "lblPaddingY"},
    FormField{"txtWidthOut", "WidthOut", K::TextField, R::Number, "lblWidthOut"},
    FormField{"txtHeightOut", "HeightOut", K::TextField, R::Number, "lblHeightOut"},
    FormField{"txtWidthInRadio", "WidthInRadio", K::TextField, R::Number, nullptr},
    FormField{"txtHeightInRadio", "HeightInRadio", K::TextField, R::Number, nullptr},
    FormField{"cmbTipPos", "TipPosTag", K::FixedCombo, R::ComboIndex, nullptr},
    FormField{"cmbTemplateFont", "TipFontName", K::ListCombo, R::ComboText, nullptr},
    FormField{"txtTipSize", "TipSize", K::TextField, R::Number, "lblTipSize"},
    FormField{"txtTipOffsetX", "TipOffsetX", K::TextField, R::Number, "lblTipOffsetX"},
    FormField{"txtTipOffsetY", "TipOffsetY", K::TextField, R::Number, "lblTipOffsetY"},
    FormField{"txtWriteCount", "WriteCount", K::TextField, R::Integer, nullptr},
    FormField{"ckbGlyphConfirmBoxVisible", "GlyphConfirmBoxVisible", K::CheckBox, R::CheckState,
              nullptr},
    FormField{"txtGlyphConfirmBoxOffset", "GlyphConfirmBoxOffset", K::TextField, R::Number,
              "lblGlyphConfirmBoxOffset"},
    FormField{"ckbCenterVisible", "CenterVisible", K::CheckBox, R::CheckState, nullptr},
    FormField{"ckbTianGridVisible", "TianGridVisible", K::CheckBox, R::CheckState, nullptr},
    FormField{"ckbMiGridVisible", "MiGridVisible", K::CheckBox, R::CheckState, nullptr},
    FormField{"ckbCopyRightLogoImageHidden", "CopyRightLogoImageHidden", K::CheckBox, R::CheckState,
              nullptr},
    FormField{"cwOutFrameColor", "OutFrameColor", K::ColorWell, R::HexColor, nullptr},
    FormField{"cwInFrameColor", "InFrameColor", K::ColorWell, R::HexColor, nullptr},
    FormField{"txtOutFrameWidth", "OutFrameWidth", K::TextField, R::Number, "lblOutFrameWidth"},
    FormField{"txtInFrameWidth", "InFrameWidth", K::TextField, R::Number, "lblInFrameWidth"},
    FormField{"txtHorRefline1", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline1"},
    FormField{"txtHorRefline2", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline2"},
    FormField{"txtHorRefline3", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline3"},
    FormField{"txtHorRefline4", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline4"},
    FormField{"txtHorRefline5", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline5"},
    FormField{"txtHorRefline6", "HorReflineList", K::TextField, R::ReferenceLine, "lblHorRefline6"},
    FormField{"cmbTemplateFontTable", "FontTableTitle", K::ListCombo, R::ComboText, nullptr},
};

}  // namespace

std::span<const FormField> formFields() {
    return kFields;
}

// Filters the table on each call and keeps its order. The list is the caller's, but the rows it
// points to are the table's own.
QList<const FormField*> labelledFields() {
    QList<const FormField*> out;
    for (const FormField& f : kFields)
        if (f.label) out.append(&f);
    return out;
}

// The match is exact and includes case. Check for nullptr: a control outside the form has no row.
const FormField* fieldForControl(QStringView control) {
    for (const FormField& f : kFields)
        if (control == QLatin1String(f.control)) return &f;
    return nullptr;
}

// The position in the returned list is the index that ComboIndex works with. Reordering entries or
// inserting one before the end would make an existing index select something else, so an addition
// belongs at the end.
QStringList fixedComboEntries(QStringView control) {
    if (control == u"cmbPageSize") {
        QStringList sizes;
        // Index i is row i of wire::kPaperSizes, so the order of that table fixes the page size
        // indexes.
        for (const wire::PaperSize& p : wire::kPaperSizes) sizes.append(wire::paperSizeLabel(p));
        return sizes;
    }
    // 0 is portrait and 1 is landscape.
    if (control == u"cmbPageOrient") return {QStringLiteral("纵向"), QStringLiteral("横向")};
    // 0 is above, 1 below, 2 left and 3 right.
    if (control == u"cmbTipPos")
        return {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"),
                QStringLiteral("右")};
    // Also reached by the ListCombo controls, whose entries come from the service, so an empty
    // list does not mean that the control is unknown.
    return {};
}

}  // namespace TemplateForm
