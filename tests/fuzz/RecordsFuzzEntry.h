#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Feeds bytes through JSON parsing into every record and list constructor, then checks that
// each record survives key-value access and a trip over the wire unchanged. Returns what went
// wrong, or an empty text.
QString fuzzRecordsOnce(const uint8_t* data, size_t size);
