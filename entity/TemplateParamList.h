/*
 * Holds the templates as shared pointers: list() copies the QList but not the records, so an edit
 * to an item shows in every copy.
 */
#pragma once

#include <QList>
#include <memory>

#include "Json.h"
#include "TemplateParamItem.h"

// The template catalogue. Built only from a reply.
class TemplateParamList {
public:
    explicit TemplateParamList(const JSON& json);

    QList<std::shared_ptr<TemplateParamItem>> list() const { return m_list; }
    void setList(const QList<std::shared_ptr<TemplateParamItem>>& v) { m_list = v; }

private:
    QList<std::shared_ptr<TemplateParamItem>> m_list;
};
