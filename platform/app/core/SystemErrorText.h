#pragma once

#include <QFileDevice>
#include <QString>

// Why a file operation failed, in Chinese. The system's own texts ("No such file or
// directory") are English whatever the locale; every message that names a reason goes through
// here instead.
namespace SystemErrorText {

// The reason for an errno value: "没有这个文件或文件夹", "没有权限", "磁盘已满"…; an errno
// without a text of its own gives "系统错误（编号 n）".
QString fromErrno(int error);

// The reason behind a text in which Qt words an errno (a QTemporaryDir's errorString); an
// unknown text is kept, after "系统错误：".
QString fromSystemText(const QString& said);

// The reason for the last failure of file (a QFile, QSaveFile…). Qt keeps the system's text of
// the failure, which names the errno; the file's error kind covers the rest.
QString fromFile(const QFileDevice& file);

}  // namespace SystemErrorText
