/*
 * Both constructors register the fields; the JSON one delegates first, then reads the values.
 */
#include "TemplateFontTableItem.h"

TemplateFontTableItem::TemplateFontTableItem() {
    addFields({SCRIBORA_FONT_TABLE_FIELDS(SCRIBORA_RECORD_ENTRY)});
}

TemplateFontTableItem::TemplateFontTableItem(const JSON& json) : TemplateFontTableItem() {
    setValue(json, {});
}
