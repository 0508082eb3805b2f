#pragma once

#include <QString>

// A modal alert with one button; returns once the user has dismissed it.
class MyAlert {
public:
    MyAlert() = delete;
    static void alert(const QString& message, const QString& information);
};
