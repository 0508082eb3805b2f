#include "TemplateFontTableItem.h"

TemplateFontTableItem::TemplateFontTableItem() {
    registerFields();
}

TemplateFontTableItem::TemplateFontTableItem(const JSON& json) {
    registerFields();
    setValue(json, {});
}

void TemplateFontTableItem::registerFields() {
    addField("Title", &m_title);
    addField("FileName", &m_fileName);
    addField("Base64Text", &m_base64Text);
}
