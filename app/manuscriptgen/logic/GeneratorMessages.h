/*
 * Builds the window's Chinese titles, prompts, results and progress lines, so that the wording
 * sits in one place. The functions keep no state and show nothing themselves; each returns a
 * string for the caller to display. Where a text takes a path, title or reason from outside, it is
 * joined on, filled in last or filled in together with the others, so that a percent sign and
 * digit inside it is not taken for a placeholder.
 */
#pragma once

#include <QString>

// What the generator window tells the user.
namespace TemplateForm::Messages {

inline QString errorTitle() {
    return QStringLiteral("错误");
}
inline QString noticeTitle() {
    return QStringLiteral("提示");
}
inline QString generationFailedTitle() {
    return QStringLiteral("生成失败");
}
inline QString offerNewTemplate() {
    return QStringLiteral("无权修改此模板。\n要把当前参数另存为一个新模板吗？");
}
inline QString saveAsNewTemplate() {
    return QStringLiteral("另存为新模板");
}
inline QString selectTemplateFirst() {
    return QStringLiteral("请先在模板列表中选择一个模板");
}
inline QString linkFailedTitle() {
    return QStringLiteral("链接未更改");
}
inline QString revokeLink() {
    return QStringLiteral("停用链接");
}
inline QString confirmRevokeLink(const QString& title) {
    return QStringLiteral(
               "停用模板“%1”的链接后，已经发出的链接立即失效，"
               "之后只有登录的用户才能查看此模板。\n要停用吗？")
        .arg(title);
}
// Both values go into one arg call. With two chained calls, a title containing “%2” would swallow
// the address.
inline QString linkRenewed(const QString& title, const QString& address) {
    return QStringLiteral("模板“%1”的链接已更新，旧链接已失效。\n新链接：%2").arg(title, address);
}
inline QString linkRevoked(const QString& title) {
    return QStringLiteral("模板“%1”的链接已停用。").arg(title);
}
// The reason is appended as it stands, so it should read well after the colon.
inline QString readFailed(const QString& failure) {
    return QStringLiteral("文件读取失败，原因：") + failure;
}
// characters: the count as shown, grouped ("3,755").
inline QString uploadDone(const QString& characters) {
    return QStringLiteral("上传完成：读取了 %1 个字符").arg(characters);
}
inline QString uploadFailed(const QString& fileName, const QString& reason) {
    return QStringLiteral("字表文件：") + fileName + QStringLiteral(" 上传失败，原因：") + reason;
}
inline QString configExported(const QString& path) {
    return QStringLiteral("配置已导出到：") + path;
}
inline QString configSaveFailed(const QString& reason) {
    return QStringLiteral("配置保存失败，原因：") + reason;
}
inline QString noPageToExport() {
    return QStringLiteral("请先查看或生成一个模板，再导出PDF");
}
inline QString pageEngineEnded() {
    return QStringLiteral("模板页面的网页引擎意外退出，请点击“查看”重新载入");
}
inline QString slicingDone() {
    return QStringLiteral("扫描切字完成");
}
// Not "…完成": a headline ending so is shown as a notice.
inline QString slicingFailed() {
    return QStringLiteral("部分扫描件没有切成");
}
// pages: 0 when the file did not show its page count.
inline QString pdfExported(const QString& path, int pages) {
    // The page count goes in before the path, so a path containing “%1” is left alone.
    return pages > 0 ? QStringLiteral("PDF 已导出（%1 页）：%2").arg(pages).arg(path)
                     : QStringLiteral("PDF 已导出：%1").arg(path);
}
inline QString pdfFailed(const QString& reason) {
    return QStringLiteral("PDF 导出失败，原因：") + reason;
}
inline QString pdfBusy() {
    return QStringLiteral("正在下载 PDF，请等它完成（或取消）后再打印");
}
inline QString pdfCancelled() {
    return QStringLiteral("已取消");
}
inline QString pdfWaiting() {
    return QStringLiteral("正在向服务器请求 PDF…");
}
inline QString printWaiting() {
    return QStringLiteral("正在准备打印：向服务器请求 PDF…");
}
// What has come of a PDF: of how much when the server said, else with the pages seen so far.
inline QString pdfReceived(bool forPrint, qint64 received, qint64 total, int pages) {
    // 1048576 bytes make one MB here, shown with one decimal, so under about 52000 bytes the text
    // says 0.0.
    const auto mb = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    QString done = total > 0 ? QStringLiteral("%1 / %2 MB").arg(mb(received), mb(total))
                             : QStringLiteral("已接收 %1 MB").arg(mb(received));
    // Pages stand in for the missing total as a sign of progress; with a known total they are left
    // out.
    if (total <= 0 && pages > 0) done += QStringLiteral("，%1 页").arg(pages);
    return (forPrint ? QStringLiteral("正在准备打印：") : QStringLiteral("正在下载 PDF：")) + done;
}
inline QString printFailed(const QString& reason) {
    return QStringLiteral("无法打印全部页面，原因：") + reason;
}
inline QString noPrintFolder(const QString& folder) {
    return QStringLiteral("无法建立临时文件夹 %1，请检查磁盘空间和权限。").arg(folder);
}
// Names the path so that the user can open the file by hand. The advice on actual size matters
// because the template is laid out in fixed lengths, and scaling would change its boxes on paper.
inline QString noViewer(const QString& path) {
    return QStringLiteral(
               "没能打开系统的 PDF 查看器。PDF 已下载到：%1\n请用 PDF 阅读器打开它来打印，"
               "打印时选择“实际大小”（100 %），不要缩放。")
        .arg(path);
}

}  // namespace TemplateForm::Messages
