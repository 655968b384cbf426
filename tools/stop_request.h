#pragma once
// A request from outside to end the command-line sweep (Ctrl-C and its
// kin) as a call from the event loop, never from inside a signal handler
// or the console's own thread. stop_request_posix.cpp: SIGINT and SIGTERM
// stop, SIGHUP hangs up, SIGPIPE is ignored (a closed output shows as
// EPIPE). stop_request_windows.cpp: Ctrl-C, Ctrl-Break and a closed console
// window stop.

#include <functional>

class QObject;

enum class StopRequest {
    Stop,   ///< end every point
    HangUp, ///< the terminal has gone: leave what can go on without us
};

/// From now on, each request calls handler from context's event loop.
void onStopRequest(QObject *context, std::function<void(StopRequest)> handler);
