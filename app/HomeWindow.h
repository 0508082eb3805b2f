#pragma once

#include <QString>
#include <memory>

class QMainWindow;
class UserItem;

// The main window as a small home: who is logged in, and a large button for each tool. Each
// button triggers the tool's menu entry, so what the user may open is decided in one place
// (the menu walk); buttons of entries that stay disabled are greyed with a hint.
namespace HomeWindow {

inline constexpr char kNoPermission[] = "无权限，请联系管理员";

// Fills the main window for user; the tool buttons are made on the first call.
void show(QMainWindow* mainInterface, const std::shared_ptr<UserItem>& user);

// Text of the About notice: version with build, service address, Qt version.
QString aboutText();

}  // namespace HomeWindow
