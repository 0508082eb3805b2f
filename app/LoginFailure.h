#pragma once

#include <QString>

class UserItem;

// What the login window tells a person whose login failed: a sentence they can act on, with
// the technical detail below it. A refusal of the service is shown as the service words it.
QString loginFailureText(const UserItem& reply, const QString& loginUrl);
