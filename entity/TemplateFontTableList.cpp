/*
 * Builds the table list from JSON, one item per array element.
 */
#include "TemplateFontTableList.h"

#include "ListConstruction.h"

TemplateFontTableList::TemplateFontTableList(const JSON& json)
    : m_list(listFromJson<TemplateFontTableItem>(json)) {}
