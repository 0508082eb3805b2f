/*
 * Builds the catalogue from JSON, keeping the array's order.
 */
#include "TemplateParamList.h"

#include "ListConstruction.h"

TemplateParamList::TemplateParamList(const JSON& json)
    : m_list(listFromJson<TemplateParamItem>(json)) {}
