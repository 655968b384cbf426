#pragma once
// The system's half of SolverProcess. solver_process_posix.cpp and
// solver_process_windows.cpp each derive one and make it; solver_process.cpp
// holds what both share.
#include "control/solver_process.h"

#include <memory>

class SolverProcess::Impl {
public:
    Impl() = default;
    virtual ~Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    /// This system's implementation.
    static std::unique_ptr<Impl> make();

    virtual int start(const QString &program, const QStringList &arguments, const QString &folder,
                      const QStringList &extraEnvironment) = 0;
    virtual bool running() const = 0;
    virtual void stop(int graceMs) = 0;
    virtual void stopAndWait(int graceMs) = 0;

    OutputHandler onOutput_;
    FinishedHandler onFinished_;
    bool endGroupOnExit_ = false;
};
