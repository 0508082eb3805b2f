#pragma once

#include <QList>
#include <memory>

#include "Json.h"
#include "TemplateFontItem.h"

// The fonts the service offers for the hint text. Built only from a reply.
class TemplateFontList {
public:
    explicit TemplateFontList(const JSON& json);

    QList<std::shared_ptr<TemplateFontItem>> list() const { return m_list; }
    void setList(const QList<std::shared_ptr<TemplateFontItem>>& v) { m_list = v; }

private:
    QList<std::shared_ptr<TemplateFontItem>> m_list;
};
