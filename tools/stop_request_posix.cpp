/*
 * Turns signals into event-loop calls through a pipe, which exists with its notifier before any
 * handler that writes to it is installed.
 */
#include "stop_request.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler writes the signal's number into a pipe that the event loop
// watches: nothing else is safe in a signal handler.
int signalPipe[2] = {-1, -1};
extern "C" void onSignal(int signal) {
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void onStopRequest(QObject *context, std::function<void(StopRequest)> handler) {
    std::signal(SIGPIPE, SIG_IGN);
    // Non-blocking at both ends: a full pipe cannot stall the signal handler, and the read loop
    // below ends once the pipe is empty. On failure the stop signals keep their previous action.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char bytes[16];
        ssize_t n = 0;
        bool hangup = false;
        // Signals that piled up become one call, and a hangup wins: SIGINT then SIGHUP (bytes 2,
        // 1) gives HangUp.
        while ((n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                hangup = hangup || bytes[i] == SIGHUP;
            }
        }
        handler(hangup ? StopRequest::HangUp : StopRequest::Stop);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}
