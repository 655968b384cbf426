#include "control/solver_process_system.h"

#include "control/windows_process.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWinEventNotifier>

#include <string>
#include <vector>

namespace {

// An anonymous pipe has no readiness signal the event loop can wait on:
// what it holds is fetched this often, which a user does not notice.
constexpr int OutputPollMs = 20;

std::vector<std::wstring> wide(const QStringList &list) {
    std::vector<std::wstring> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &s : list) {
        out.push_back(s.toStdWString());
    }
    return out;
}

} // namespace

class JobProcess final : public SolverProcess::Impl {
public:
    JobProcess();
    ~JobProcess() override;
    JobProcess(const JobProcess &) = delete;
    JobProcess &operator=(const JobProcess &) = delete;

    int start(const QString &program, const QStringList &arguments, const QString &folder,
              const QStringList &extraEnvironment) override;
    // Windows has no polite request for a console program that has no
    // console of ours to send it to: the job ends at once, whatever the grace.
    void stop(int graceMs) override;
    void stopAndWait(int graceMs) override;
    bool running() const override { return child_.started(); }

private:
    void drainOutput();
    void ended();
    void stopWatching();

    WindowsChild child_;
    bool stopRequested_ = false;
    // Disabled when the process ends; the next start puts a new one in its
    // place and lets the old one go from the event loop.
    std::unique_ptr<QWinEventNotifier> endNotifier_;
    QTimer outputTimer_;
};

JobProcess::JobProcess() {
    QObject::connect(&outputTimer_, &QTimer::timeout, [this] { drainOutput(); });
}

JobProcess::~JobProcess() {
    if (child_.started()) {
        child_.terminateAll();
        child_.waitForEnd(5000);
    }
    stopWatching();
    // child_ closes the job, which kills whatever is left in it.
}

int JobProcess::start(const QString &program, const QStringList &arguments, const QString &folder,
                      const QStringList &extraEnvironment) {
    QStringList argv{QFileInfo(program).fileName()};
    argv += arguments;
    const unsigned long error =
        child_.start(QDir::toNativeSeparators(program).toStdWString(), wide(argv),
                     QDir::toNativeSeparators(folder).toStdWString(), wide(extraEnvironment));
    if (error != 0) {
        return static_cast<int>(error);
    }
    stopRequested_ = false;
    if (endNotifier_) {
        // start() may be called from the finished handler, that is from
        // inside this notifier's own signal: the old one goes later.
        endNotifier_->setEnabled(false);
        endNotifier_.release()->deleteLater();
    }
    endNotifier_ = std::make_unique<QWinEventNotifier>(child_.processHandle());
    QObject::connect(endNotifier_.get(), &QWinEventNotifier::activated, [this] { ended(); });
    outputTimer_.start(OutputPollMs);
    return 0;
}

void JobProcess::drainOutput() {
    std::string chunk;
    const bool open = child_.readAvailable(chunk);
    if (!chunk.empty() && onOutput_) {
        onOutput_(QByteArray(chunk.data(), static_cast<qsizetype>(chunk.size())));
    }
    if (!open) { // every writer has closed the pipe
        outputTimer_.stop();
    }
}

void JobProcess::stopWatching() {
    outputTimer_.stop();
    if (endNotifier_) {
        endNotifier_->setEnabled(false);
    }
    child_.closeProcess();
}

void JobProcess::ended() {
    if (!child_.started()) {
        return;
    }
    // Whatever the solver wrote before it ended; a child of it that keeps
    // the pipe open does not hold the run.
    drainOutput();
    const RunOutcome outcome =
        stopRequested_ ? RunOutcome{RunOutcome::Kind::Stopped, 0}
                       : RunOutcome{RunOutcome::Kind::Exited, static_cast<int>(child_.exitCode())};
    stopWatching();
    if (endGroupOnExit_) {
        child_.terminateAll();
        child_.closeJob();
    }
    if (onFinished_) {
        onFinished_(outcome);
    }
}

void JobProcess::stop(int /*graceMs*/) {
    if (!child_.started()) {
        return;
    }
    stopRequested_ = true;
    // The end notifier reports it; the job also takes what the solver started.
    child_.terminateAll();
}

void JobProcess::stopAndWait(int graceMs) {
    if (!child_.started()) {
        return;
    }
    child_.terminateAll();
    child_.waitForEnd(static_cast<unsigned long>(graceMs));
    stopWatching();
}

std::unique_ptr<SolverProcess::Impl> SolverProcess::Impl::make() {
    return std::make_unique<JobProcess>();
}
