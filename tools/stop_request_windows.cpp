#include "stop_request.h"

#include <QMetaObject>
#include <QPointer>

#include <windows.h>

namespace {

QPointer<QObject> target;
std::function<void(StopRequest)> onRequest;

// Runs on a thread of its own that the system starts: the call is queued
// to the event loop's thread.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (target.isNull()) {
        return FALSE;
    }
    QMetaObject::invokeMethod(
        target.data(), [] { onRequest(StopRequest::Stop); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the program when this returns: a moment for the
        // event loop to stop the points and write their outcomes.
        Sleep(3000);
    }
    return TRUE;
}

} // namespace

void onStopRequest(QObject *context, std::function<void(StopRequest)> handler) {
    target = context;
    onRequest = std::move(handler);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
