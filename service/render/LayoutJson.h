#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The machine-readable layout of a template, for slicing scanned sheets: the page size and,
// for every cell, its page (1-based), outer frame box and character as code text; the template's
// revision, the inner frame's size, the guides drawn in every cell, and where the registration
// marks and the page code are (or why there are none).
QByteArray layoutJson(const TemplateParams& params, const PageLayout& layout,
                      const QList<char32_t>& characters);
