/*
 * Turns errno values, Qt's error texts and QFileDevice error kinds into Chinese reasons. One table
 * of errno values serves all three public functions: fromErrno() looks the number up, while
 * fromSystemText() and fromFile() recognise it by the wording that ends a Qt text. What the table
 * lacks goes to a fallback particular to each function.
 */
#include "SystemErrorText.h"

#include <cerrno>
#include <initializer_list>
#include <utility>

namespace SystemErrorText {

namespace {

struct Reason {
    int error;
    const char* text;
};

// The errors a file, a folder or a pipe gives in practice.
constexpr Reason kReasons[] = {
    {ENOENT, "没有这个文件或文件夹"},
    {EACCES, "没有权限"},
    {EPERM, "不允许这样操作"},
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "超出了磁盘配额"},
    {EROFS, "磁盘是只读的"},
    {EEXIST, "文件已存在"},
    {EISDIR, "这是文件夹"},
    {ENOTDIR, "路径中有一段不是文件夹"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ENAMETOOLONG, "文件名太长"},
    {ELOOP, "符号链接的层数太多"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "系统打开的文件太多"},
    {EIO, "输入输出错误（磁盘或设备可能已损坏）"},
    {EBUSY, "设备或资源正忙"},
    {EXDEV, "不能跨磁盘移动"},
    {EFBIG, "文件太大"},
    {ENOMEM, "内存不足"},
    {EINVAL, "参数无效"},
    {EPIPE, "管道的另一端已关闭"},
    {EAGAIN, "资源暂时不可用"},
    {EINTR, "操作被中断"},
    {ETXTBSY, "文件正被执行，不能写入"},
    {ENXIO, "没有这个设备或地址"},
    {ENODEV, "没有这个设备"},
};

// Used by fromFile() when the error text matches no table entry. NoError gives an empty reason;
// UnspecifiedError leaves the switch for the general text, as would a value without a case.
QString defaultReason(QFileDevice::FileError error) {
    switch (error) {
        case QFileDevice::NoError:
            return QString();
        case QFileDevice::ReadError:
            return QStringLiteral("读取出错");
        case QFileDevice::WriteError:
            return QStringLiteral("写入出错");
        case QFileDevice::FatalError:
            return QStringLiteral("发生了无法恢复的错误");
        case QFileDevice::ResourceError:
            return QStringLiteral("系统资源不足（如磁盘已满）");
        case QFileDevice::OpenError:
            return QStringLiteral("无法打开");
        case QFileDevice::AbortError:
            return QStringLiteral("操作被取消");
        case QFileDevice::TimeOutError:
            return QStringLiteral("操作超时");
        case QFileDevice::RemoveError:
            return QStringLiteral("无法删除");
        case QFileDevice::RenameError:
            return QStringLiteral("无法改名");
        case QFileDevice::PositionError:
            return QStringLiteral("无法定位到文件中的位置");
        case QFileDevice::ResizeError:
            return QStringLiteral("无法改变文件大小");
        case QFileDevice::PermissionsError:
            return QStringLiteral("没有权限");
        case QFileDevice::CopyError:
            return QStringLiteral("无法复制");
        case QFileDevice::UnspecifiedError:
            break;
    }
    return QStringLiteral("未知错误");
}

}  // namespace

QString fromErrno(int error) {
    for (const Reason& r : kReasons)
        if (r.error == error) return QString::fromUtf8(r.text);
    return QStringLiteral("系统错误（编号 %1）").arg(error);
}

namespace {

// Qt words an errno with qt_error_string, at the end of its text (some texts put the file name
// before it).
const Reason* reasonOf(const QString& said) {
    for (const Reason& r : kReasons) {
        const QString system = qt_error_string(r.error);
        // An empty wording has to be skipped: endsWith() is true for an empty string, so such an
        // entry would match every text.
        if (!system.isEmpty() && said.endsWith(system)) return &r;
    }
    // Null sends the caller to its fallback. A pointer that was found stays valid, because
    // kReasons lives as long as the program.
    return nullptr;
}

}  // namespace

QString fromSystemText(const QString& said) {
    if (const Reason* r = reasonOf(said)) return QString::fromUtf8(r->text);
    return QStringLiteral("系统错误：") + said;
}

QString fromFile(const QFileDevice& file) {
    // The errno wording is tried first because it says more than the kind: a read that fails with
    // EIO gives the possible disk damage, where ReadError alone gives only "读取出错".
    if (const Reason* r = reasonOf(file.errorString())) return QString::fromUtf8(r->text);
    return defaultReason(file.error());
}

}  // namespace SystemErrorText
