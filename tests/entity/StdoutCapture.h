#pragma once

// Captures what the process writes to standard output (file descriptor 1) while it lives, so
// tests can check that list construction prints nothing.

#include <unistd.h>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>

class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        m_file.open();
        m_saved = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    // Restores standard output and returns the captured lines.
    QStringList lines() {
        restore();
        m_file.seek(0);
        const QString text = QString::fromUtf8(m_file.readAll());
        QStringList out = text.split(QLatin1Char('\n'));
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        return out;
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
