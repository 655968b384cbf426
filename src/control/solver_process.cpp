#include "control/solver_process.h"

#include "control/solver_process_system.h"

SolverProcess::SolverProcess() : impl_(Impl::make()) {}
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
void SolverProcess::stop(int graceMs) {
    impl_->stop(graceMs);
}
void SolverProcess::stopAndWait(int graceMs) {
    impl_->stopAndWait(graceMs);
}
