#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// How a step inside the service reports a refusal or a failure: the Chinese text, never an
// exception. Only the HTTP layer and the command line turn it into a reply or a message.
struct Failure {
    QString text;
};

// A value, or the Chinese text of why there is none. Whether it holds a value is decided by the
// value alone: a failure with an empty text is still a failure.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T& value) : m_value(value) {}
    Result(T&& value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.text)) {}
    static Result failure(QString text) { return Failure{std::move(text)}; }

    bool ok() const { return m_value.has_value(); }
    // Empty when ok().
    const QString& error() const { return m_error; }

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
};

// A step that only succeeds or fails.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_ok(false), m_error(std::move(failure.text)) {}
    static Result failure(QString text) { return Failure{std::move(text)}; }

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};
