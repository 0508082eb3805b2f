/*
 * Builds the font list from JSON; anything but an array leaves it empty.
 */
#include "TemplateFontList.h"

#include "ListConstruction.h"

TemplateFontList::TemplateFontList(const JSON& json)
    : m_list(listFromJson<TemplateFontItem>(json)) {}
