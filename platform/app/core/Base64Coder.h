#pragma once

#include <QString>

class Base64Coder {
public:
    Base64Coder() = delete;
    // Standard Base64 with padding of the text's UTF-8 bytes.
    static QString toBase64(const QString& s);
};
