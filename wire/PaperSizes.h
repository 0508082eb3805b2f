#pragma once

#include <QLatin1StringView>
#include <QSizeF>
#include <QString>

#include <optional>

// The paper sizes a template is printed on, by PaperSizeTag, and the orientations, by
// PaperDirectionTag. Lengths in px, 72 to the inch, as the template parameters.
namespace wire {

struct PaperSize {
    qint64 tag;
    QLatin1StringView name;
    double width, height;  // portrait
};

inline constexpr PaperSize kPaperSizes[] = {
    {0, QLatin1StringView("A4"), 595.28, 841.89},
    {1, QLatin1StringView("A3"), 841.89, 1190.55},
};

inline constexpr qint64 kPortrait = 0;
inline constexpr qint64 kLandscape = 1;

// The paper of a tag, or nothing for a tag out of range.
inline std::optional<PaperSize> paperSize(qint64 tag) {
    for (const PaperSize& p : kPaperSizes)
        if (p.tag == tag) return p;
    return std::nullopt;
}

// The page as printed, or nothing when either tag is out of range.
inline std::optional<QSizeF> pageSize(qint64 sizeTag, qint64 directionTag) {
    const std::optional<PaperSize> paper = paperSize(sizeTag);
    if (!paper || (directionTag != kPortrait && directionTag != kLandscape)) return std::nullopt;
    const QSizeF portrait(paper->width, paper->height);
    return directionTag == kPortrait ? portrait : portrait.transposed();
}

// What the form's paper list shows: "A4: 595.28px × 841.89px".
inline QString paperSizeLabel(const PaperSize& p) {
    return QStringLiteral("%1: %2px × %3px").arg(p.name).arg(p.width).arg(p.height);
}

}  // namespace wire
