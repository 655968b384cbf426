#include "control/solver_process.h"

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

class SolverProcess::Impl {
public:
    Impl();
    ~Impl();
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    int start(const QString &program, const QStringList &arguments, const QString &folder,
              const QStringList &extraEnvironment);
    void stop();
    void stopAndWait(int graceMs);
    bool running() const { return child_.started(); }

    OutputHandler onOutput_;
    FinishedHandler onFinished_;
    bool endGroupOnExit_ = false;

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

SolverProcess::Impl::Impl() {
    QObject::connect(&outputTimer_, &QTimer::timeout, [this] { drainOutput(); });
}

SolverProcess::Impl::~Impl() {
    if (child_.started()) {
        child_.terminateAll();
        child_.waitForEnd(5000);
    }
    stopWatching();
    // child_ closes the job, which kills whatever is left in it.
}

int SolverProcess::Impl::start(const QString &program, const QStringList &arguments,
                               const QString &folder, const QStringList &extraEnvironment) {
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

void SolverProcess::Impl::drainOutput() {
    std::string chunk;
    const bool open = child_.readAvailable(chunk);
    if (!chunk.empty() && onOutput_) {
        onOutput_(QByteArray(chunk.data(), static_cast<qsizetype>(chunk.size())));
    }
    if (!open) { // every writer has closed the pipe
        outputTimer_.stop();
    }
}

void SolverProcess::Impl::stopWatching() {
    outputTimer_.stop();
    if (endNotifier_) {
        endNotifier_->setEnabled(false);
    }
    child_.closeProcess();
}

void SolverProcess::Impl::ended() {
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

void SolverProcess::Impl::stop() {
    if (!child_.started()) {
        return;
    }
    stopRequested_ = true;
    // The end notifier reports it; the job also takes what the solver started.
    child_.terminateAll();
}

void SolverProcess::Impl::stopAndWait(int graceMs) {
    if (!child_.started()) {
        return;
    }
    child_.terminateAll();
    child_.waitForEnd(static_cast<unsigned long>(graceMs));
    stopWatching();
}

SolverProcess::SolverProcess() : impl_(std::make_unique<Impl>()) {}
SolverProcess::~SolverProcess() = default;
void SolverProcess::onOutput(OutputHandler handler) {
    impl_->onOutput_ = std::move(handler);
}
void SolverProcess::onFinished(FinishedHandler handler) {
    impl_->onFinished_ = std::move(handler);
}
int SolverProcess::start(const QString &program, const QStringList &arguments,
                         const QString &folder, const QStringList &extraEnvironment) {
    return impl_->start(program, arguments, folder, extraEnvironment);
}
bool SolverProcess::isRunning() const {
    return impl_->running();
}
void SolverProcess::setEndGroupOnExit(bool on) {
    impl_->endGroupOnExit_ = on;
}
// Windows has no polite request for a console program that has no console
// of ours to send it to: the job ends at once, whatever the grace time.
void SolverProcess::stop(int /*graceMs*/) {
    impl_->stop();
}
void SolverProcess::stopAndWait(int graceMs) {
    impl_->stopAndWait(graceMs);
}
