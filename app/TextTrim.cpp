#include "TextTrim.h"

#include <QStringView>

namespace {
bool isTrimmable(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}
}  // namespace

QString trimSpaces(const QString& text) {
    // Spaces are all in the BMP, so walking UTF-16 units from the ends is exact here.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin).unicode())) ++begin;
    while (end > begin && isTrimmable(text.at(end - 1).unicode())) --end;
    return text.mid(begin, end - begin);
}
