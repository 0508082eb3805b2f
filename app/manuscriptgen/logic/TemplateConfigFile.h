#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "Result.h"
#include "TemplateParamItem.h"

// A template's parameters saved as a file: one JSON object under the service's keys, the
// same values that generation sends, without TemplateUrl or any base field.
namespace TemplateForm {

// The 32 keys, in record order.
const QStringList& configKeys();

QByteArray configJson(const TemplateParamItem& item);

// A record from the bytes of a configuration file, or why they are none, for the user. Keys it
// lacks keep the plain constructor's defaults; a key it does not know, a value of the wrong
// kind or no known key at all refuse the whole file.
Result<std::shared_ptr<TemplateParamItem>> readConfigJson(const QByteArray& bytes);

// Files larger than this are no configuration of ours.
constexpr qint64 kMaxConfigFileSize = 1024 * 1024;

}  // namespace TemplateForm
