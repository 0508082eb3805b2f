#pragma once

#include "protocol/TemplateParams.h"
#include "storage/TemplateStore.h"

#include <optional>

class ServiceContext;

// Turns a GetTemplateItem request into a stored template: checks the parameters, lays the
// pages out, renders them with layout.json into the template's folder and stores the record.
class TemplateGenerator {
public:
    explicit TemplateGenerator(ServiceContext& context) : m_context(context) {}

    // The stored template, or nothing with a Chinese refusal naming the field in *error.
    std::optional<StoredTemplate> generate(TemplateParams params, QString* error);

    static constexpr const char* kUntitled = "未命名模板";

private:
    bool writePages(const QString& uid, const QList<QByteArray>& pages, const QByteArray& layout,
                    QString* error);

    ServiceContext& m_context;
};
