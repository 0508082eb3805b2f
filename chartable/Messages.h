#pragma once

#include <QString>

// Texts that the tools window shows and the command line prints alike.
namespace CharTable::Messages {

inline QString errorTitle() {
    return QStringLiteral("错误");
}
inline QString noticeTitle() {
    return QStringLiteral("提示");
}
inline QString readFailed(const QString& failure) {
    return QStringLiteral("文件读取失败，原因：") + failure;
}
inline QString saveFailed(const QString& failure) {
    return QStringLiteral("文件保存失败，原因：") + failure;
}
inline QString saved() {
    return QStringLiteral("保存完成");
}
inline QString codeTableExtracted() {
    return QStringLiteral("Unicode码表提取完成，点击“确定”保存码表文件");
}
inline QString characterTableExtracted() {
    return QStringLiteral("字表提取完成，点击“确定”保存字表文件");
}
inline QString repeatsRemoved() {
    return QStringLiteral("字表去重完成，点击“确定”保存字表文件");
}
inline QString filesIncomplete() {
    return QStringLiteral("比较文件不全");
}
inline QString resultsIncomplete() {
    return QStringLiteral("比较结果不全");
}
inline QString resultsSaved() {
    return QStringLiteral("比较结果保存完成");
}
// File 1 and file 2 share a name, so "2 - 1" would land on the "1 - 2" file.
inline QString sameNameNotSaved(const QString& fileName) {
    return QStringLiteral(
               "fail: 两个文件同名，“2 - 1”的结果会覆盖“1 - 2”的结果文件%1，"
               "未保存；请将其中一个文件改名后再保存")
        .arg(fileName);
}

}  // namespace CharTable::Messages
