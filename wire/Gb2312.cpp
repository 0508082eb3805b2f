#include "Gb2312.h"

#include <QByteArray>
#include <QStringDecoder>

namespace wire {

QString gb2312Hanzi(bool levelOneOnly) {
    QByteArray bytes;
    const int lastRow = levelOneOnly ? 0xD7 : 0xF7;
    for (int row = 0xB0; row <= lastRow; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            // The last five cells of row D7 are empty in GB2312.
            if (row == 0xD7 && cell >= 0xFA) continue;
            bytes.append(char(row));
            bytes.append(char(cell));
        }
    }
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

}  // namespace wire
