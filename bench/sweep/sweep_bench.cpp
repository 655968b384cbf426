// Points per second of a local sweep (the quantum-well width, two points at
// once) against the single-run rate: the same points run one after another,
// each started as a normal run starts the solver. The target is a sweep rate
// of at least 90 % of twice the single-run rate on two cores.
//
// Our solver solves heavy holes on a second thread, so a single run uses
// more than one core when it can: the single-run rate is also taken with the
// runs held to one core (the rate a sweep's point can have when every core
// runs a point). CPU time per point (the solver processes' and ours) shows
// what the engine adds, whatever the machine's load.
//
// Usage: sweep_bench [repetitions [values [jobs]]]   defaults: 5, 5:20:0.5, 2
// Each repetition times the single runs, then the sweep, in fresh folders.

#include "platform/orvalis_error.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

sweep::SweepPlan wellPlan(const QString &solverFolder, const QString &values, int jobs) {
    QFile file(QStringLiteral(ORVALIS_WORKSPACE_DIR "/Input/quantum_well.txt"));
    file.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("layer GaAs   10\n"), QStringLiteral("layer GaAs   {W}\n"));
    sweep::SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = QStringLiteral("1dpoi.exe");
    plan.scriptName = QStringLiteral("quantum_well");
    plan.scriptTemplate = text;
    plan.variables = {{QStringLiteral("W"), sweep::parseValues(values)}};
    plan.collect = {sweep::Quantity::parse(QStringLiteral("el1"))};
    plan.jobs = jobs;
    return plan;
}

QString makeSolverFolder(const QString &root) {
    QString folder = root + QStringLiteral("/Output/");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(ORVALIS_WORKSPACE_DIR "/Output/materials.txt"),
                folder + QStringLiteral("materials.txt"));
    QFile::copy(QStringLiteral(ORVALIS_SOLVER_EXE), folder + QStringLiteral("1dpoi.exe"));
    return folder;
}

// CPU seconds of this process and of its ended children so far.
double cpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

// Holds this process and the children it starts to one core, or lets them
// have every core again.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &all_)) {
                CPU_SET(c, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof all_, &all_); }
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;

private:
    cpu_set_t all_{};
};

// Seconds for every point run one after another, as a normal run starts it.
double singleRuns(const sweep::SweepPlan &plan, const QString &name) {
    const QString folder = plan.solverFolder + name + QLatin1Char('/');
    QDir().mkpath(folder);
    // Every point folder made first: only the runs are timed.
    sweep::prepareSweep(plan, folder);
    const std::optional<QByteArray> materials = sweep::readSweepMaterials(folder);
    for (int i = 0; i < plan.pointCount(); ++i) {
        sweep::preparePoint(plan, folder, i, materials);
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < plan.pointCount(); ++i) {
        SolverProcess process;
        QEventLoop loop;
        process.onFinished([&loop](const RunOutcome &) { loop.quit(); });
        if (sweep::startPoint(process, plan, sweep::pointFolder(folder, i)) != 0) {
            return -1;
        }
        loop.exec();
    }
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

// Seconds for the whole sweep: folders, runs, collection and sweep.txt.
double sweepRun(const sweep::SweepPlan &plan, int &failed) {
    QElapsedTimer timer;
    timer.start();
    sweep::SweepRun run(plan);
    QEventLoop loop;
    QObject::connect(&run, &sweep::SweepRun::finished, &loop, &QEventLoop::quit);
    try {
        run.start(sweep::makeEngine(sweep::EngineKind::Local, QString()),
                  QDateTime::currentDateTime());
    } catch (const OrvalisError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
    loop.exec();
    failed = run.progress().failed;
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

void printStats(const char *what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-34s %8.2f / %8.2f / %8.2f\n", what, v.front(), v[v.size() / 2], v.back());
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString values = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("5:20:0.5");
    const int jobs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    std::vector<double> singleRate, oneCoreRate, sweepRate, ratio, oneCoreRatio;
    std::vector<double> singleCpu, sweepCpu;
    int points = 0;
    const std::string loadBefore = loadAverage();
    for (int r = 0; r < repetitions; ++r) {
        QTemporaryDir root;
        const sweep::SweepPlan plan = wellPlan(makeSolverFolder(root.path()), values, jobs);
        points = plan.pointCount();
        double cpu = cpuSeconds();
        const double single = singleRuns(plan, QStringLiteral("single"));
        singleCpu.push_back((cpuSeconds() - cpu) * 1e3 / points);
        double oneCore = 0;
        {
            const OneCore held;
            oneCore = singleRuns(plan, QStringLiteral("one-core"));
        }
        int failed = 0;
        cpu = cpuSeconds();
        const double swept = sweepRun(plan, failed);
        sweepCpu.push_back((cpuSeconds() - cpu) * 1e3 / points);
        if (single <= 0 || oneCore <= 0 || swept <= 0 || failed > 0) {
            std::fprintf(stderr, "sweep_bench: a run failed (%d points failed)\n", failed);
            return 1;
        }
        singleRate.push_back(points / single);
        oneCoreRate.push_back(points / oneCore);
        sweepRate.push_back(points / swept);
        ratio.push_back(100.0 * sweepRate.back() / (jobs * singleRate.back()));
        oneCoreRatio.push_back(100.0 * sweepRate.back() / (jobs * oneCoreRate.back()));
    }
    std::printf("%d points, %d jobs, %d repetitions, load average %s before, %s after\n", points,
                jobs, repetitions, loadBefore.c_str(), loadAverage().c_str());
    std::printf("%-34s %8s / %8s / %8s\n", "", "min", "median", "max");
    printStats("single runs (points/s)", singleRate);
    printStats("single runs, one core (points/s)", oneCoreRate);
    printStats("local sweep (points/s)", sweepRate);
    printStats("sweep / (jobs x single) (%)", ratio);
    printStats("sweep / (jobs x one-core) (%)", oneCoreRatio);
    printStats("CPU per point, single runs (ms)", singleCpu);
    printStats("CPU per point, sweep (ms)", sweepCpu);
    return 0;
}
