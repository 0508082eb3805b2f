#pragma once

#include "protocol/TemplateParams.h"
#include "storage/TemplateStore.h"

#include <optional>

class ServiceContext;
struct PageLayout;

// Turns a GetTemplateItem request into a stored template: checks the parameters, lays the
// pages out, renders them with layout.json into the template's folder and stores the record.
class TemplateGenerator {
public:
    explicit TemplateGenerator(ServiceContext& context) : m_context(context) {}

    // The stored template, or nothing with a Chinese refusal naming the field in *error.
    std::optional<StoredTemplate> generate(TemplateParams params, QString* error);

    static constexpr const char* kUntitled = "未命名模板";

private:
    // Renders every page and layout.json into dir.
    bool writePages(const QString& dir, const TemplateParams& p, const PageLayout& layout,
                    const QList<char32_t>& characters, QString* error);

    ServiceContext& m_context;
};
