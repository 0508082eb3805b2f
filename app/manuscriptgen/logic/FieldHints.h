#pragma once

#include <QString>
#include <QStringView>

namespace TemplateForm {

// The one-line tooltip of a form control: what it holds, its unit and the values the service
// takes. Empty for a control outside the form, and for the colour wells, which name their
// colour.
QString fieldHint(QStringView control);

}  // namespace TemplateForm
