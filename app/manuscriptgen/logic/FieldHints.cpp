/*
 * Holds the Chinese tooltip texts of the form's controls in a constant table and looks them up by
 * control name. The ranges in the texts are only told to the user; nothing here enforces them, so
 * a changed limit has to be changed in the wording as well.
 */
#include "FieldHints.h"

#include <array>

namespace TemplateForm {

namespace {

// Both pointers refer to string literals, which live as long as the program, so the table can be
// built at compile time without owning anything.
struct Hint {
    // Compared exactly, case included, with the name passed to fieldHint(). A renamed control
    // silently loses its tooltip until its row is renamed too.
    const char* control;
    // UTF-16 ending in a zero, which is where fromUtf16 stops reading.
    const char16_t* text;
};

// Lengths are in the page's px, 72 to the inch; the service takes ±100000 px.
constexpr std::array kHints{
    Hint{"txtTemplateTitle", u"模板标题，显示在模板列表中"},
    Hint{"txtUid", u"模板编号：填写时生成该模板的新版本，留空时生成新模板"},
    Hint{"cmbPageSize", u"纸张大小，宽 × 高，单位 px（72 px = 1 英寸 = 2.54 cm）"},
    Hint{"cmbPageOrient", u"纸张方向：纵向或横向"},
    Hint{"txtMarginL", u"左边距，单位 px（72 px = 2.54 cm），0 到 100000"},
    Hint{"txtMarginT", u"上边距，单位 px（72 px = 2.54 cm），0 到 100000"},
    Hint{"txtMarginR", u"右边距，单位 px（72 px = 2.54 cm），0 到 100000"},
    Hint{"txtMarginB", u"下边距，单位 px（72 px = 2.54 cm），0 到 100000"},
    Hint{"txtPaddingX", u"格子之间的水平间距，单位 px，0 到 100000"},
    Hint{"txtPaddingY", u"格子之间的垂直间距，单位 px，0 到 100000"},
    Hint{"txtWidthOut", u"格子外框的宽度，单位 px，大于 0，至多 100000"},
    Hint{"txtHeightOut", u"格子外框的高度，单位 px，大于 0，至多 100000"},
    Hint{"txtWidthInRadio", u"内框宽度占外框宽度的比例，0 到 1"},
    Hint{"txtHeightInRadio", u"内框高度占外框高度的比例，0 到 1"},
    Hint{"cmbTipPos", u"提示文字在格子的哪一边：上、下、左、右"},
    Hint{"cmbTemplateFont", u"提示文字的字体，取自服务的字体列表（点“刷新”重新读取）"},
    Hint{"txtTipSize", u"提示文字的字号，单位 px，0 到 100000；0 不显示提示文字"},
    Hint{"txtTipOffsetX", u"提示文字的水平偏移，单位 px，向右为正，-100000 到 100000"},
    Hint{"txtTipOffsetY", u"提示文字的垂直偏移，单位 px，向下为正，-100000 到 100000"},
    Hint{"txtWriteCount", u"每个字写几遍，整数，1 到 100"},
    Hint{"ckbGlyphConfirmBoxVisible", u"在提示文字旁画一个确认用的小方框"},
    Hint{"txtGlyphConfirmBoxOffset", u"确认框与提示文字的距离，单位 px，-100000 到 100000"},
    Hint{"ckbCenterVisible", u"在格子中心画十字标记"},
    Hint{"ckbTianGridVisible", u"在格子里画田字格辅助线"},
    Hint{"ckbMiGridVisible", u"在格子里画米字格辅助线"},
    Hint{"ckbCopyRightLogoImageHidden", u"页面上不显示版权标志"},
    Hint{"txtOutFrameWidth", u"外框线宽，单位 px，0 到 100000"},
    Hint{"txtInFrameWidth", u"内框线宽，单位 px，0 到 100000"},
    Hint{"txtHorRefline1", u"第 1 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"txtHorRefline2", u"第 2 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"txtHorRefline3", u"第 3 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"txtHorRefline4", u"第 4 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"txtHorRefline5", u"第 5 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"txtHorRefline6", u"第 6 条水平参考线离格子外框顶边的距离，单位 px，大于 0；留空不画"},
    Hint{"cmbTemplateFontTable", u"要写的字表，取自服务的字表列表；新字表可先“上传字表”"},
};

}  // namespace

QString fieldHint(QStringView control) {
    // A linear search over a few dozen rows; the first match wins, so a second row for the same
    // control would have no effect. A name without a row falls through to an empty string.
    for (const Hint& h : kHints)
        if (control == QLatin1String(h.control)) return QString::fromUtf16(h.text);
    return {};
}

}  // namespace TemplateForm
