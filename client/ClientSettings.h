#pragma once

#include <QString>

// Settings come from the environment only; each is read once, on first use.
namespace ClientSettings {
// The variable's value, or fallback when it is unset or empty.
QString read(const char* variable, const QString& fallback);
// The service base URL without a trailing slash.
const QString& serviceBaseUrl();
}  // namespace ClientSettings
