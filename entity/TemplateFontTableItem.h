#pragma once

#include <QString>

#include "BaseDataEntity.h"

// One character table stored by the service; also the upload request and its reply.
// Base64Text is the file's whole text as Base64 of its UTF-8 bytes.
class TemplateFontTableItem : public BaseDataEntity {
public:
    TemplateFontTableItem();
    explicit TemplateFontTableItem(const JSON& json);

    SCRIBORA_FONT_TABLE_FIELDS(SCRIBORA_RECORD_ACCESSORS)

private:
    SCRIBORA_FONT_TABLE_FIELDS(SCRIBORA_RECORD_MEMBER)
};
