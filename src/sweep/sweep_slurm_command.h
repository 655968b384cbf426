#pragma once
// A Slurm command (sbatch, squeue, scancel, sacct) run without blocking the
// event loop: argument vector, no shell, bounded in time, the answer handed
// to a callback from the event loop. Internal to the Slurm engine.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace sweep {

class SlurmCommand : public QObject {
public:
    /// ok: exit code 0; output: standard output; error: the first line of
    /// standard error, or why the command did not run or answer.
    using Done = std::function<void(bool ok, const QString &output, const QString &error)>;

    SlurmCommand();
    ~SlurmCommand() override;
    SlurmCommand(const SlurmCommand &) = delete;
    SlurmCommand &operator=(const SlurmCommand &) = delete;

    bool busy() const { return process_.state() != QProcess::NotRunning || pending_; }
    /// Starts the command; done follows once (also on a failed start or timeout).
    void run(const QString &program, const QStringList &arguments, const QString &folder,
             int timeoutMs, Done done);
    /// Kills a running command; its callback is not called.
    void abort();

    /// The same, waiting here: for short questions asked before anything
    /// starts (scontrol show config, sinfo).
    static bool runNow(const QString &program, const QStringList &arguments, int timeoutMs,
                       QString &output, QString &error);

private:
    void finish(bool ok, const QString &output, const QString &error);

    QProcess process_;
    QTimer timeout_;
    Done done_;
    QString program_;
    bool pending_ = false;
    int generation_ = 0; ///< a callback of an aborted command is dropped
};

} // namespace sweep
