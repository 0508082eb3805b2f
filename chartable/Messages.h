#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Texts that the tools window shows and the command line prints alike.
namespace CharTable::Messages {

inline QString errorTitle() {
    return QStringLiteral("错误");
}
inline QString noticeTitle() {
    return QStringLiteral("提示");
}
// Headlines (and so titles) of the window's boxes.
inline QString readFailedTitle() {
    return QStringLiteral("读取失败");
}
inline QString saveFailedTitle() {
    return QStringLiteral("保存失败");
}
inline QString savedTitle() {
    return QStringLiteral("保存完成");
}
inline QString cannotCompareTitle() {
    return QStringLiteral("无法比较");
}
inline QString cannotSaveTitle() {
    return QStringLiteral("无法保存");
}
// A failure text without its "fail: " mark, which is for programs, not for readers.
inline QString reason(const QString& failure) {
    return failure.startsWith(QLatin1String("fail: ")) ? failure.mid(6) : failure;
}
inline QString readFailed(const QString& failure) {
    return QStringLiteral("文件读取失败，原因：") + reason(failure);
}
inline QString saveFailed(const QString& failure) {
    return QStringLiteral("文件保存失败，原因：") + reason(failure);
}
// Saving the results again would replace files of an earlier comparison.
inline QString replaceResultsQuestion() {
    return QStringLiteral("替换已有的比较结果？");
}
inline QString replaceResultsDetails(const QStringList& existing) {
    return QStringLiteral("以下文件已经存在，保存会替换它们：\n") + existing.join(u'\n');
}
inline QString replaceAction() {
    return QStringLiteral("替换");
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
// The notice with the four files it wrote, one a line.
inline QString resultsSavedTo(const QStringList& paths) {
    return resultsSaved() + QStringLiteral("：\n") + paths.join(u'\n');
}
// "3 行无法识别，已略去：第 2、7、9 行"; the first ten line numbers, then "等".
// The same from the count and the first line numbers (at least the first ten).
inline QString unreadableLines(qsizetype count, const QList<qsizetype>& first) {
    constexpr qsizetype kShown = 10;
    QStringList numbers;
    for (qsizetype i = 0; i < qMin(first.size(), kShown); ++i)
        numbers << QString::number(first.at(i));
    return QStringLiteral("%1 行无法识别，已略去：第 %2 行%3")
        .arg(count)
        .arg(numbers.join(u'、'))
        .arg(count > kShown ? QStringLiteral("等") : QString());
}
inline QString unreadableLines(const QList<qsizetype>& lines) {
    return unreadableLines(lines.size(), lines);
}
// "共 6763 字，去除重复 12 字"
inline QString repeatsCounted(qsizetype kept, qsizetype removed) {
    return QStringLiteral("共 %1 字，去除重复 %2 字").arg(kept).arg(removed);
}
// File 1 and file 2 share a name, so "2 - 1" would land on the "1 - 2" file.
inline QString sameNameNotSaved(const QString& fileName) {
    return QStringLiteral(
               "fail: 两个文件同名，“2 - 1”的结果会覆盖“1 - 2”的结果文件%1，"
               "未保存；请将其中一个文件改名后再保存")
        .arg(fileName);
}

}  // namespace CharTable::Messages
