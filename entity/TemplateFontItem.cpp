/*
 * Registers the font fields, then has setValue fill them from JSON.
 */
#include "TemplateFontItem.h"

TemplateFontItem::TemplateFontItem(const JSON& json) {
    addFields({SCRIBORA_FONT_FIELDS(SCRIBORA_RECORD_ENTRY)});
    setValue(json, {});
}
