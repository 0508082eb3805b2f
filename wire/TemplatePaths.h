#pragma once

#include <QString>

// Where the service serves a template, relative to its base address (which ends in "/").
// With a session of a template user: "templates/<uid>/…"; through a template's link, which
// needs no session: "t/<link key>/templates/<uid>/…". Under either, "r/<revision>/" holds one
// kept revision (the eight hex digits of the page code): its viewer, pages, layout.json and
// template.pdf, served as long as the template exists, whatever it has become since.
namespace wire::templatePath {

inline QString templateDir(const QString& uid) {
    return QStringLiteral("templates/") + uid + u'/';
}
inline QString revisionDir(const QString& uid, const QString& revision) {
    return templateDir(uid) + QStringLiteral("r/") + revision + u'/';
}

inline constexpr QLatin1StringView kLayoutFile{"layout.json"};
inline constexpr QLatin1StringView kPdfFile{"template.pdf"};

// Page n (1-based) of a template or revision directory.
inline QString pageFile(int page) {
    return QStringLiteral("pages/%1.svg").arg(page);
}

}  // namespace wire::templatePath
