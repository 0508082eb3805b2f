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
inline QString readFailed(const QString& failure) {
    return QStringLiteral("文件读取失败，原因：") + failure;
}
inline QString uploadDone() {
    return QStringLiteral("上传完成");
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
inline QString noTemplateToSlice() {
    return QStringLiteral("请先查看或生成一个模板，再切它的扫描件");
}
inline QString slicingDone() {
    return QStringLiteral("扫描切字完成");
}
inline QString slicingFailed() {
    return QStringLiteral("扫描切字没有全部完成");
}
inline QString pdfExported(const QString& path, int pages) {
    return QStringLiteral("PDF 已导出（%1 页）：%2").arg(pages).arg(path);
}
inline QString pdfFailed(const QString& reason) {
    return QStringLiteral("PDF 导出失败，原因：") + reason;
}

}  // namespace TemplateForm::Messages
