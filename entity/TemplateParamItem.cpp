/*
 * Registers TemplateUrl apart from the shared parameter list, and has the JSON constructor
 * delegate before it reads values.
 */
#include "TemplateParamItem.h"

TemplateParamItem::TemplateParamItem() {
    addFields({SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_RECORD_ENTRY)});
    addFields({{wire::kTemplateUrlKey.data(), &m_TemplateUrl}});
}

TemplateParamItem::TemplateParamItem(const JSON& json) : TemplateParamItem() {
    setValue(json, {});
}
