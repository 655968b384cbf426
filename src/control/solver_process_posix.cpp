#include "control/solver_process_system.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// How often the event loop looks whether the solver has ended. waitpid with
// WNOHANG is a cheap system call; 20 ms is below what a user notices.
constexpr int PollIntervalMs = 20;
// With a pidfd the end is noticed at once (a sweep's short points would
// otherwise lose half a poll interval each); the poll only backs it up.
constexpr int BackupPollIntervalMs = 200;

// What the child needs, prepared before vfork: the child shares the
// program's memory until exec, so it only makes system calls on what is
// prepared here (the parent may run threads).
struct ChildSetup {
    const char *path;
    const char *dir;
    char **argv;
    char **envp;
    int output;  ///< the pipe's write end: standard output and error
    int errorFd; ///< close-on-exec; the child writes errno there when it fails
    pid_t parent;
};

[[noreturn]] void failInChild(int errorFd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorFd, &error, sizeof error);
    _exit(127);
}

// The child between vfork and exec: its own process group (Stop reaches the
// solver's children), killed when the parent dies (no orphaned solvers when
// the program is killed), default signal handling (an ignored SIGPIPE of
// the parent is not the solver's).
[[noreturn]] void execChild(const ChildSetup &c) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        failInChild(c.errorFd);
    }
    if (getppid() != c.parent) { // the parent died before prctl
        _exit(127);
    }
    // Every signal is blocked until here: a handler of the program must
    // not run in the child, on the program's memory.
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 &&
            (now.sa_handler != SIG_IGN || sig == SIGPIPE || sig == SIGHUP || sig == SIGINT ||
             sig == SIGTERM) &&
            now.sa_handler != SIG_DFL) {
            sigaction(sig, &deflt, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(c.output, 1) < 0 || dup2(c.output, 2) < 0) {
        failInChild(c.errorFd);
    }
    if (chdir(c.dir) != 0) {
        failInChild(c.errorFd);
    }
    execve(c.path, c.argv, c.envp);
    failInChild(c.errorFd);
}

// vfork, not fork: a fork copies the page tables of the whole (Qt)
// program for each point only to throw them away at exec. posix_spawn
// cannot ask the kernel to end the child with its parent
// (PR_SET_PDEATHSIG), so the child's few calls are made here, with every
// signal blocked while it shares the program's memory.
pid_t startChild(const ChildSetup &c) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = vfork();
    if (pid == 0) {
        execChild(c);
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return pid;
}

// Starts the child; 0 with the pid, or the child's errno (chdir, exec).
int spawnChild(const ChildSetup &setup, pid_t &pid) {
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    ChildSetup c = setup;
    c.errorFd = errorPipe[1];
    pid = startChild(c);
    const int forkError = errno;
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        return forkError;
    }
    // Closed by a successful exec (nothing read), or the child's errno.
    int childError = 0;
    ssize_t n = 0;
    while ((n = ::read(errorPipe[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    ::close(errorPipe[0]);
    if (n == 0) {
        return 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
    return n == sizeof childError && childError != 0 ? childError : ECHILD;
}

// The NULL-terminated pointer array that exec wants; strings stays the owner.
std::vector<char *> pointersTo(std::vector<QByteArray> &strings) {
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (QByteArray &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the extra "NAME=value" entries put in,
// replacing entries of the same name.
std::vector<QByteArray> environmentWith(const QStringList &extra) {
    std::vector<QByteArray> added;
    added.reserve(static_cast<std::size_t>(extra.size()));
    for (const QString &e : extra) {
        added.push_back(e.toLocal8Bit());
    }
    std::vector<QByteArray> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(added.begin(), added.end(),
                         [&name](const QByteArray &a) { return a.startsWith(name); })) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

RunOutcome outcomeOf(int status) {
    if (WIFSIGNALED(status)) {
        return {RunOutcome::Kind::Crashed, WTERMSIG(status)};
    }
    return {RunOutcome::Kind::Exited, WEXITSTATUS(status)};
}

} // namespace

class PosixProcess final : public SolverProcess::Impl {
public:
    PosixProcess();
    ~PosixProcess() override;
    PosixProcess(const PosixProcess &) = delete;
    PosixProcess &operator=(const PosixProcess &) = delete;

    int start(const QString &program, const QStringList &arguments, const QString &folder,
              const QStringList &extraEnvironment) override;
    void stop(int graceMs) override;
    void stopAndWait(int graceMs) override;
    bool running() const override { return pid_ > 0; }

    int pid_ = 0;

private:
    void watchEnd();
    void closeEndWatch();
    void poll();
    void drainOutput();
    void finish(const RunOutcome &outcome);
    void closeOutput();
    void killGroup(int signal) const;

    int outputFd_ = -1;
    bool stopRequested_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    int endFd_ = -1; ///< pidfd of the process: readable once it has ended
    std::unique_ptr<QSocketNotifier> endNotifier_;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> killTimer_;
};

PosixProcess::PosixProcess() : pollTimer_(std::make_unique<QTimer>()) {
    QObject::connect(pollTimer_.get(), &QTimer::timeout, [this] { poll(); });
}

PosixProcess::~PosixProcess() {
    if (pid_ > 0) {
        killGroup(SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeEndWatch();
    closeOutput();
}

int PosixProcess::start(const QString &program, const QStringList &arguments, const QString &folder,
                        const QStringList &extraEnvironment) {
    if (pid_ > 0) {
        return EBUSY;
    }
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(folder);
    std::vector<QByteArray> args{QFile::encodeName(program.section(QLatin1Char('/'), -1))};
    for (const QString &a : arguments) {
        args.push_back(a.toUtf8());
    }
    std::vector<char *> argv = pointersTo(args);
    std::vector<QByteArray> env = environmentWith(extraEnvironment);
    std::vector<char *> envp = pointersTo(env);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    pid_t pid = 0;
    // The working folder is set in the child only: the program's own
    // current folder never changes.
    const int rc = spawnChild(
        {path.constData(), dir.constData(), argv.data(), envp.data(), fds[1], -1, getpid()}, pid);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return rc;
    }
    pid_ = pid;
    outputFd_ = fds[0];
    fcntl(outputFd_, F_SETFL, fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
    stopRequested_ = false;

    notifier_ = std::make_unique<QSocketNotifier>(outputFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drainOutput(); });
    watchEnd();
    return 0;
}

void PosixProcess::watchEnd() {
    closeEndWatch();
    // glibc 2.36 declares pidfd_open without C linkage; the system call is the same.
    endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); // close-on-exec by itself
    if (endFd_ < 0) {                                            // an older kernel: polling alone
        pollTimer_->start(PollIntervalMs);
        return;
    }
    endNotifier_ = std::make_unique<QSocketNotifier>(endFd_, QSocketNotifier::Read);
    QObject::connect(endNotifier_.get(), &QSocketNotifier::activated, [this] { poll(); });
    pollTimer_->start(BackupPollIntervalMs);
}

// Like the output notifier, the end notifier may be the sender of the running
// slot: disabled here, replaced by the next start.
void PosixProcess::closeEndWatch() {
    if (endNotifier_) {
        endNotifier_->setEnabled(false);
    }
    if (endFd_ >= 0) {
        ::close(endFd_);
        endFd_ = -1;
    }
}

void PosixProcess::drainOutput() {
    if (outputFd_ < 0) {
        return;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            if (onOutput_) {
                onOutput_(QByteArray(buffer, static_cast<qsizetype>(n)));
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) { // every writer has closed the pipe
            closeOutput();
        }
        return;
    }
}

void PosixProcess::poll() {
    if (pid_ <= 0) {
        return;
    }
    if (endGroupOnExit_) {
        // The ended leader, not yet reaped, keeps the group's number taken.
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
            ::kill(-pid_, SIGKILL);
        }
    }
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
        return;
    }
    // Whatever the solver wrote before it ended; a child of it that keeps
    // the pipe open does not hold the run.
    drainOutput();
    pid_ = 0;
    finish(stopRequested_ ? RunOutcome{RunOutcome::Kind::Stopped, 0} : outcomeOf(status));
}

// The notifier may be the sender of the running slot: it is disabled here and
// replaced by the next start, never deleted inside its own signal.
void PosixProcess::closeOutput() {
    if (notifier_) {
        notifier_->setEnabled(false);
    }
    if (outputFd_ >= 0) {
        ::close(outputFd_);
        outputFd_ = -1;
    }
}

void PosixProcess::finish(const RunOutcome &outcome) {
    pollTimer_->stop();
    closeEndWatch();
    closeOutput();
    if (onFinished_) {
        onFinished_(outcome);
    }
}

void PosixProcess::killGroup(int signal) const {
    if (pid_ > 0) {
        ::kill(-pid_, signal);
    }
}

void PosixProcess::stop(int graceMs) {
    if (pid_ <= 0) {
        return;
    }
    stopRequested_ = true;
    killGroup(SIGTERM);
    const pid_t group = pid_;
    killTimer_ = std::make_unique<QTimer>();
    killTimer_->setSingleShot(true);
    // Also after the solver itself has ended: children that ignored the
    // request still go.
    QObject::connect(killTimer_.get(), &QTimer::timeout, [group] { ::kill(-group, SIGKILL); });
    killTimer_->start(graceMs);
}

void PosixProcess::stopAndWait(int graceMs) {
    if (pid_ <= 0) {
        return;
    }
    killGroup(SIGTERM);
    int status = 0;
    for (int waited = 0; waited < graceMs; waited += PollIntervalMs) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            killGroup(SIGKILL); // children that outlived it
            pid_ = 0;
            break;
        }
        usleep(PollIntervalMs * 1000);
    }
    if (pid_ > 0) {
        killGroup(SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    pollTimer_->stop();
    closeEndWatch();
    closeOutput();
}

std::unique_ptr<SolverProcess::Impl> SolverProcess::Impl::make() {
    return std::make_unique<PosixProcess>();
}
