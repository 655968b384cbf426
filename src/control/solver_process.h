#pragma once
// The solver as a child process that does not block the event loop: standard
// output and error captured through one pipe, the end noticed by the event
// loop. Stop reaches its children too, and it dies with the program that
// started it, so a killed program leaves no solver behind. One header, a
// file per system: solver_process_posix.cpp (its own process group,
// PR_SET_PDEATHSIG, a pidfd) and solver_process_windows.cpp (a job object).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// How a run ended.
struct RunOutcome {
    enum class Kind {
        Exited,        ///< value: the exit code
        Crashed,       ///< value: the signal number (not on Windows, whose
                       ///< crashes are exit codes such as 0xC0000005)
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
    /// A process still running is killed with its children and reaped.
    ~SolverProcess();
    SolverProcess(const SolverProcess &) = delete;
    SolverProcess &operator=(const SolverProcess &) = delete;

    /// Called with each piece of output as it arrives, and when it ends.
    /// Both run from the event loop, never from inside start() or stop().
    void onOutput(OutputHandler handler);
    void onFinished(FinishedHandler handler);

    /// Starts program (a full file name) with each argument passed unchanged
    /// (no shell; on Windows quoted by its rules), in folder, with standard
    /// input from the null device and the program's environment plus
    /// extraEnvironment ("NAME=value"). Returns 0, or the system's error
    /// number (errno, or GetLastError() on Windows) when it cannot be
    /// started (nothing runs then and no handler is called).
    int start(const QString &program, const QStringList &arguments, const QString &folder,
              const QStringList &extraEnvironment = {});

    bool isRunning() const;

    /// When set, whatever the program started is killed as soon as the
    /// program itself has ended: a sweep point's children must not outlive
    /// it. Off by default.
    void setEndGroupOnExit(bool on);

    /// Asks the process and its children to end (SIGTERM; at once on
    /// Windows), kills them after the grace time (SIGKILL). The outcome is
    /// Stopped.
    void stop(int graceMs = 2000);

    /// stop(), then waits here until the process has ended (closing the
    /// window during a run). The finished handler is not called.
    void stopAndWait(int graceMs = 2000);

    /// The system's half (solver_process_system.h), which each system's
    /// file derives.
    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};
