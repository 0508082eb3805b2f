#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"
#include "storage/TemplateStore.h"

class ServiceContext;

// Turns a GetTemplateItem request into a stored template: checks the parameters, lays the
// pages out (their number) and stores the record with the table's text. Pages and layout.json
// are rendered from these when asked for (render/TemplateSource.h).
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
    ServiceContext& m_context;
};
