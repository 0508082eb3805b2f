#include "TemplateFontItem.h"

TemplateFontItem::TemplateFontItem(const JSON& json) {
    addField("FontName", &m_fontName);
    addField("FileName", &m_fileName);
    setValue(json, {});
}
