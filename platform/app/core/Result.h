#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// How a library step reports a refusal or a failure: the Chinese text for the user, never an
// exception. Only the outermost layer (a reply, a command line's message, a window's alert)
// shows it. The code is for a peer that must tell one refusal from another (the wire's
// ErrorCode); 0 where nothing needs to.
struct Failure {
    QString text;
    qint64 code = 0;
};

// A value, or the Chinese text of why there is none. Whether it holds a value is decided by the
// value alone: a failure with an empty text is still a failure.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T& value) : m_value(value) {}
    Result(T&& value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.text)), m_code(failure.code) {}
    static Result failure(QString text) { return Failure{std::move(text)}; }

    bool ok() const { return m_value.has_value(); }
    // Empty when ok().
    const QString& error() const { return m_error; }
    qint64 errorCode() const { return m_code; }
    // The failure, to hand on as another Result's.
    Failure asFailure() const { return {m_error, m_code}; }

    // Reading the value of a failure is a programming error and stops the service, rather
    // than handing out a default that would pass for a real value.
    const T& value() const& {
        check();
        return *m_value;
    }
    T& value() & {
        check();
        return *m_value;
    }
    T&& value() && {
        check();
        return std::move(*m_value);
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

private:
    void check() const {
        if (!m_value) qFatal("Result: the value of a failure was read (%s)", qPrintable(m_error));
    }

    std::optional<T> m_value;
    QString m_error;
    qint64 m_code = 0;
};

// A step that only succeeds or fails.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_ok(false), m_error(std::move(failure.text)), m_code(failure.code) {}
    static Result failure(QString text) { return Failure{std::move(text)}; }

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    qint64 errorCode() const { return m_code; }
    Failure asFailure() const { return {m_error, m_code}; }

private:
    bool m_ok = true;
    QString m_error;
    qint64 m_code = 0;
};
