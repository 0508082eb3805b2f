#pragma once

#include <QString>

#include "Result.h"

// The service's data folder: the SQLite database, and what earlier versions kept beside it
// until it is moved into the database or regenerated.
//   <root>/scribora-service.sqlite
//   <root>/fonts/<file>                                  font files added before
//   <root>/templates/<uid>/pages/<n>.svg, layout.json    pages of templates made before
//   <root>/font-cache/<digest>.<ext>                     fonts of the database copied out for
//                                                        the PDF renderer, which reads files
class DataFolder {
public:
    explicit DataFolder(const QString& root);

    // Creates the folders and makes the root accessible to its owner only; the reason when
    // that fails.
    Result<void> prepare() const;

    // After a crash: a template whose pages were set aside for a new revision gets them back,
    // and every half-written revision goes. Only the serving process may call it, at start.
    void recoverInterruptedWrites() const;

    QString root() const { return m_root; }
    QString databasePath() const;
    QString fontsDir() const;
    QString fontCacheDir() const;
    QString templatesDir() const;
    QString templateDir(const QString& uid) const;

private:
    QString m_root;
};

// Writes a whole file and checks it through to the disk's answer at close; the reason when
// anything failed ("服务器存储空间不足" when the disk is full).
Result<void> writeWholeFile(const QString& path, const QByteArray& data);

// The canonical path of name inside folder, or an empty text when name does not exist there
// or resolves (through "..", an absolute path or a symbolic link) to a place outside folder.
QString resolveInside(const QString& folder, const QString& name);

// A template uid as the service makes them (a lower-case 8-4-4-4-12 UUID). Only such uids
// ever name a folder.
bool isTemplateUid(const QString& uid);
