#pragma once

#include <QList>
#include <memory>

#include "Json.h"
#include "TemplateFontTableItem.h"

// The character tables stored by the service. Built only from a reply.
class TemplateFontTableList {
public:
    explicit TemplateFontTableList(const JSON& json);

    QList<std::shared_ptr<TemplateFontTableItem>> list() const { return m_list; }
    void setList(const QList<std::shared_ptr<TemplateFontTableItem>>& v) { m_list = v; }

private:
    QList<std::shared_ptr<TemplateFontTableItem>> m_list;
};
