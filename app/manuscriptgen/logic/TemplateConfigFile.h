#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "TemplateParamItem.h"

// A template's parameters saved as a file: one JSON object under the service's keys, the
// same values that generation sends, without TemplateUrl or any base field.
namespace TemplateForm {

// The 32 keys, in record order.
const QStringList& configKeys();

QByteArray configJson(const TemplateParamItem& item);

struct ConfigRead {
    std::shared_ptr<TemplateParamItem> item;  // null when the bytes are no such record
    QString error;                            // why not, for the user
};
// A record from the bytes of a configuration file. Keys it lacks keep the plain constructor's
// defaults; a key it does not know, a value of the wrong kind or no known key at all refuse
// the whole file.
ConfigRead readConfigJson(const QByteArray& bytes);

// Files larger than this are no configuration of ours.
constexpr qint64 kMaxConfigFileSize = 1024 * 1024;

}  // namespace TemplateForm
