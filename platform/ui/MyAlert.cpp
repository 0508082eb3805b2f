/*
 * Passes an alert's two texts on to Dialogs unchanged.
 */
#include "MyAlert.h"

#include "Dialogs.h"

void MyAlert::alert(const QString& message, const QString& information) {
    Dialogs::alert(message, information);
}
