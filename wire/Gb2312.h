#pragma once

#include <QString>

namespace wire {

// The GB2312 hanzi in code order, decoded with the GB18030 codec: all of rows B0-F7
// (6,763 characters), or only level one, rows B0-D7 (3,755 characters). The service seeds its
// tables with them; the font builder counts its coverage against them.
QString gb2312Hanzi(bool levelOneOnly);

}  // namespace wire
