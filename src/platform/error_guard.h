#pragma once
// Every entry point that Qt calls runs its operation inside guarded(): a
// failure ends the operation and is shown in the general error box. Nothing
// else catches, and no exception ever crosses a Qt frame.

#include <QString>
#include <functional>

class QWidget;
class UiServices;

/// Caption of the general error box: the program's title.
inline const char *const ProgramTitle = "Orvalis";

/// The box text for a failure message: the message with a full stop appended
/// when it has none, a blank line, then the two instructions.
QString generalErrorText(const QString &message);

/// Runs operation; on failure shows the general error box. OK returns to the
/// caller, Cancel ends the process through services.terminateProcess().
void guarded(UiServices &services, QWidget *parent, const std::function<void()> &operation);
