#pragma once
// The solver as a child process that does not block the event loop: its own
// process group (so Stop reaches its children too), standard output and
// error captured through one pipe, the end noticed by the event loop. It
// dies with the program that started it (PR_SET_PDEATHSIG): a killed
// program leaves no solver behind.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

/// How a run ended.
struct RunOutcome {
    enum class Kind {
        Exited,        ///< value: the exit code
        Crashed,       ///< value: the signal number
        Stopped,       ///< ended by stop(); value: unused
        FailedToStart, ///< value: the system's error number
    };
    Kind kind = Kind::Exited;
    int value = 0;
    bool succeeded() const { return kind == Kind::Exited && value == 0; }
};

class SolverProcess {
public:
    using OutputHandler = std::function<void(const QByteArray &chunk)>;
    using FinishedHandler = std::function<void(const RunOutcome &outcome)>;

    SolverProcess();
    /// A process still running is killed with its group and reaped.
    ~SolverProcess();
    SolverProcess(const SolverProcess &) = delete;
    SolverProcess &operator=(const SolverProcess &) = delete;

    /// Called with each piece of output as it arrives, and when it ends.
    /// Both run from the event loop, never from inside start() or stop().
    void onOutput(OutputHandler handler) { onOutput_ = std::move(handler); }
    void onFinished(FinishedHandler handler) { onFinished_ = std::move(handler); }

    /// Starts program (a full file name) with each argument passed unchanged
    /// (no shell), in folder, with standard input from /dev/null and the
    /// program's environment plus extraEnvironment ("NAME=value"). Returns
    /// 0, or the system's error number when it cannot be started (nothing
    /// runs then and no handler is called).
    int start(const QString &program, const QStringList &arguments, const QString &folder,
              const QStringList &extraEnvironment = {});

    bool isRunning() const { return pid_ > 0; }

    /// When set, what is left of the process group is killed as soon as the
    /// program itself has ended, before it is reaped (so the group's number
    /// cannot have been reused): a sweep point's children must not outlive
    /// it. Off by default.
    void setEndGroupOnExit(bool on) { endGroupOnExit_ = on; }

    /// Asks the process group to end (SIGTERM), kills it after the grace
    /// time (SIGKILL). The outcome is Stopped.
    void stop(int graceMs = 2000);

    /// stop(), then waits here until the process has ended (closing the
    /// window during a run). The finished handler is not called.
    void stopAndWait(int graceMs = 2000);

private:
    void watchEnd();
    void closeEndWatch();
    void poll();
    void drainOutput();
    void finish(const RunOutcome &outcome);
    void closeOutput();
    void killGroup(int signal) const;

    OutputHandler onOutput_;
    FinishedHandler onFinished_;
    int pid_ = 0;
    int outputFd_ = -1;
    bool stopRequested_ = false;
    bool endGroupOnExit_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    int endFd_ = -1; ///< pidfd of the process: readable once it has ended
    std::unique_ptr<QSocketNotifier> endNotifier_;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> killTimer_;
};
