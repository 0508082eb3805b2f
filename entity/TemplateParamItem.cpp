#include "TemplateParamItem.h"

TemplateParamItem::TemplateParamItem() {
    registerFields();
}

TemplateParamItem::TemplateParamItem(const JSON& json) {
    registerFields();
    setValue(json, {});
}

void TemplateParamItem::registerFields() {
    addField("Title", &m_title);
    addField("Uid", &m_uid);
    addField("PaperSizeTag", &m_paperSizeTag);
    addField("PaperDirectionTag", &m_paperDirectionTag);
    addField("MarginL", &m_marginL);
    addField("MarginT", &m_marginT);
    addField("MarginR", &m_marginR);
    addField("MarginB", &m_marginB);
    addField("PaddingX", &m_paddingX);
    addField("PaddingY", &m_paddingY);
    addField("WidthOut", &m_widthOut);
    addField("HeightOut", &m_heightOut);
    addField("WidthInRadio", &m_widthInRadio);
    addField("HeightInRadio", &m_heightInRadio);
    addField("TipPosTag", &m_tipPosTag);
    addField("TipFontName", &m_tipFontName);
    addField("TipSize", &m_tipSize);
    addField("TipOffsetX", &m_tipOffsetX);
    addField("TipOffsetY", &m_tipOffsetY);
    addField("WriteCount", &m_writeCount);
    addField("GlyphConfirmBoxVisible", &m_glyphConfirmBoxVisible);
    addField("GlyphConfirmBoxOffset", &m_glyphConfirmBoxOffset);
    addField("OutFrameColor", &m_outFrameColor);
    addField("InFrameColor", &m_inFrameColor);
    addField("OutFrameWidth", &m_outFrameWidth);
    addField("InFrameWidth", &m_inFrameWidth);
    addField("CenterVisible", &m_centerVisible);
    addField("TianGridVisible", &m_tianGridVisible);
    addField("MiGridVisible", &m_miGridVisible);
    addField("HorReflineList", &m_horReflineList);
    addField("CopyRightLogoImageHidden", &m_copyRightLogoImageHidden);
    addField("FontTableTitle", &m_fontTableTitle);
    addField("TemplateUrl", &m_templateUrl);
}
