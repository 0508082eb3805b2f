#pragma once

#include <QString>

class ApplicationManager {
public:
    ApplicationManager() = delete;
    // "1.0.0", or "1.0.0 (build N)" with containBuild.
    static QString getClientVersion(bool containBuild);
};
