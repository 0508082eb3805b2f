// libFuzzer target: arbitrary bytes into every record and list built from JSON.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "RecordsFuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer reports on standard error: whatever a record might write to standard output
    // can go.
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString failure = fuzzRecordsOnce(data, size);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        std::abort();
    }
    return 0;
}
