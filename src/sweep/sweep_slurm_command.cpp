/*
 * Runs one external command at a time through QProcess and hands its result to a callback, or
 * waits for it in runNow. In run, three things can end a command: the finished signal, a failed
 * start and the timer. Each one disconnects the process signals first and then calls finish, so a
 * command gives one result. finish queues the callback instead of calling it, and the generation
 * number lets a later abort or run drop a callback that is still queued.
 */
#include "sweep/sweep_slurm_command.h"

namespace sweep {

namespace {
QString firstLine(const QByteArray &text) {
    return QString::fromLocal8Bit(text).trimmed().section(QLatin1Char('\n'), 0, 0);
}
} // namespace

SlurmCommand::SlurmCommand() {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        // Disconnecting first matters: the kill below makes the process finish, and the finished
        // handler would report a second result.
        process_.disconnect(this);
        process_.kill();
        process_.waitForFinished(1000);
        finish(false, QString(), QStringLiteral("%1 did not answer in time").arg(program_));
    });
}

SlurmCommand::~SlurmCommand() {
    abort();
}

void SlurmCommand::run(const QString &program, const QStringList &arguments, const QString &folder,
                       int timeoutMs, Done done) {
    abort();
    ++generation_;
    done_ = std::move(done);
    program_ = program;
    pending_ = true;
    process_.setWorkingDirectory(folder);
    connect(&process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                timeout_.stop();
                process_.disconnect(this);
                const QString out = QString::fromLocal8Bit(process_.readAllStandardOutput());
                QString err = firstLine(process_.readAllStandardError());
                const bool ok = status == QProcess::NormalExit && code == 0;
                if (!ok && err.isEmpty()) {
                    err = QStringLiteral("%1 ended with exit code %2").arg(program_).arg(code);
                }
                finish(ok, out, err);
            });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by the finished signal, which reports them;
        // only a failed start has no finished signal.
        if (e != QProcess::FailedToStart) {
            return;
        }
        timeout_.stop();
        process_.disconnect(this);
        finish(false, QString(),
               QStringLiteral("%1 did not start: %2").arg(program_, process_.errorString()));
    });
    timeout_.start(timeoutMs);
    process_.start(program, arguments);
}

// From the event loop: the callback may start the next command on this one.
void SlurmCommand::finish(bool ok, const QString &output, const QString &error) {
    Done done = std::move(done_);
    done_ = nullptr;
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, done, ok, output, error] {
            if (generation != generation_) {
                return; // aborted meanwhile
            }
            // Cleared before the callback, so busy() is already false there and the callback may
            // call run. Until then the command counts as busy though its process has ended.
            pending_ = false;
            if (done) {
                done(ok, output, error);
            }
        },
        Qt::QueuedConnection);
}

void SlurmCommand::abort() {
    ++generation_;
    timeout_.stop();
    process_.disconnect(this);
    done_ = nullptr;
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
    pending_ = false;
}

bool SlurmCommand::runNow(const QString &program, const QStringList &arguments, int timeoutMs,
                          QString &output, QString &error) {
    QProcess process;
    process.start(program, arguments);
    // timeoutMs bounds the start and the answer separately, so the caller can wait for nearly
    // twice that time.
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        error = QStringLiteral("%1 did not answer in time").arg(program);
        return false;
    }
    output = QString::fromLocal8Bit(process.readAllStandardOutput());
    error = firstLine(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace sweep
