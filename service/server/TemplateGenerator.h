#pragma once

#include "protocol/TemplateParams.h"
#include "storage/TemplateStore.h"

class ServiceContext;
struct PageLayout;

// Turns a GetTemplateItem request into a stored template: checks the parameters, lays the
// pages out, renders them with layout.json into the template's folder and stores the record.
class TemplateGenerator {
public:
    explicit TemplateGenerator(ServiceContext& context) : m_context(context) {}

    // Who asks: a new template becomes theirs; an existing one only its owner, or a template
    // administrator, may change.
    struct Requester {
        QString uid;
        bool mayChangeAny = false;
    };

    // The stored template, or a Chinese refusal naming the field.
    Result<StoredTemplate> generate(TemplateParams params, const Requester& requester);

    static constexpr const char* kNotYours = "无权修改此模板";

    static constexpr const char* kUntitled = "未命名模板";

private:
    // Renders every page and layout.json into dir.
    Result<void> writePages(const QString& dir, const TemplateParams& p, const PageLayout& layout,
                            const QList<char32_t>& characters);

    ServiceContext& m_context;
};
