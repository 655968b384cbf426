#include "platform/error_guard.h"

#include "platform/orvalis_error.h"
#include "platform/ui_services.h"

#include <exception>
#include <new>

QString generalErrorText(const QString &message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Cancel to kill the program.");
}

void guarded(UiServices &services, QWidget *parent, const std::function<void()> &operation) {
    QString message;
    try {
        operation();
        return;
    } catch (const OrvalisError &e) {
        message = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        // Not ours, but it must not unwind into Qt either.
        message = QString::fromUtf8(e.what());
    }
    if (!services.generalErrorBox(parent, QString::fromLatin1(ProgramTitle),
                                  generalErrorText(message))) {
        services.terminateProcess();
    }
}
