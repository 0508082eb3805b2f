#pragma once

#include <QString>

#include "BaseDataEntity.h"

// One font the service offers for the hint text; exists only as built from a reply.
class TemplateFontItem : public BaseDataEntity {
public:
    explicit TemplateFontItem(const JSON& json);

    SCRIBORA_FONT_FIELDS(SCRIBORA_RECORD_ACCESSORS)

private:
    SCRIBORA_FONT_FIELDS(SCRIBORA_RECORD_MEMBER)
};
