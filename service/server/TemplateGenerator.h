#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"
#include "storage/TemplateStore.h"

class ServiceContext;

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

    // The stored template, or a Chinese refusal naming the field. Runs the three steps below
    // one after the other.
    Result<StoredTemplate> generate(TemplateParams params, const Requester& requester);

    // Everything rendering needs, copied out of the database, so that it can run on any thread.
    struct Job {
        TemplateParams params;
        PageLayout layout;
        QList<char32_t> characters;
        QString owner, linkKey;
        QString staging;  // the fresh folder the pages go to
    };
    // Checks the request against the database: on the serving thread.
    Result<Job> prepare(TemplateParams params, const Requester& requester);
    // Renders every page and layout.json into the job's staging folder: on any thread, as it
    // touches nothing but that folder.
    static Result<void> render(const Job& job);
    // Makes the rendered revision the template's, or leaves the earlier one whole when
    // rendering failed: on the serving thread.
    Result<StoredTemplate> commit(const Job& job, const Result<void>& rendered);

    static constexpr const char* kNotYours = "无权修改此模板";

    static constexpr const char* kUntitled = "未命名模板";

private:
    ServiceContext& m_context;
};
