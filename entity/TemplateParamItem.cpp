#include "TemplateParamItem.h"

TemplateParamItem::TemplateParamItem() {
    registerFields();
}

TemplateParamItem::TemplateParamItem(const JSON& json) {
    registerFields();
    setValue(json, {});
}

void TemplateParamItem::registerFields() {
#define SCRIBORA_TEMPLATE_FIELD(name, kind) addField(#name, &m_##name);
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_TEMPLATE_FIELD)
#undef SCRIBORA_TEMPLATE_FIELD
    addField(wire::kTemplateUrlKey.data(), &m_TemplateUrl);
}
