#pragma once

#include <QList>
#include <QString>

#include "BaseDataEntity.h"
#include "TemplateParamKeys.h"

// Every parameter of one handwriting template. Lengths are px at 72 to the inch; the record
// stores whatever it is given (codes out of range, negative margins) and tests nothing.
class TemplateParamItem : public BaseDataEntity {
public:
    TemplateParamItem();
    explicit TemplateParamItem(const JSON& json);

    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_RECORD_ACCESSORS)
    // Filled only from replies; never sent to the service.
    SCRIBORA_RECORD_ACCESSORS(TemplateUrl, Text)

private:
    SCRIBORA_TEMPLATE_PARAMS(SCRIBORA_RECORD_MEMBER)
    SCRIBORA_RECORD_MEMBER(TemplateUrl, Text)
};
