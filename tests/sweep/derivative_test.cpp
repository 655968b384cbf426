// Derivatives of collected quantities: central differences on a grid, and
// the C-V curve of the Schottky sample against the depletion approximation.
#include "platform/orvalis_error.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_run.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using namespace sweep;

namespace {

// Results with raw values f(a, b) on the grid a x b, every point ok except `failed`.
std::vector<PointResult> gridResults(const SweepPlan &plan, double (*f)(double, double),
                                     int failed = -1) {
    std::vector<PointResult> results;
    for (int i = 0; i < plan.pointCount(); ++i) {
        PointResult r = unended(plan, i);
        r.ok = i != failed;
        r.ended = true;
        const double v = f(r.swept[0], r.swept.size() > 1 ? r.swept[1] : 0);
        if (r.ok) {
            r.raw = {v};
            r.values = {NAN};
        }
        results.push_back(r);
    }
    return results;
}

TEST(SweepDerivative, CentralInsideOneSidedAtTheEnds) {
    SweepPlan plan;
    plan.variables = {{"a", {0, 1, 3}}, {"b", {10, 20}}};
    plan.collect = {Quantity::parse("d(el1)/d(a)")};
    EXPECT_EQ(plan.collect[0].spec(), "d(el1)/d(a)");
    EXPECT_EQ(Quantity::parse("d(_Out.txt:Ec (eV)@5)/d( W )").spec(), "d(_Out.txt:Ec (eV)@5)/d(W)");
    EXPECT_THROW(Quantity::parse("d(d(el1)/d(a))/d(a)"), OrvalisError);
    auto square = [](double a, double b) { return a * a + b; };
    std::vector<PointResult> r = gridResults(plan, square);
    updateAllDerivatives(plan, r);
    // a = 0, 1, 3 at b = 10 and b = 20 (b varies fastest): 1, (9-0)/3, (9-1)/2.
    const double want[] = {1, 1, 3, 3, 4, 4};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(r[i].values[0], want[i]) << i;
    }
    // A failed middle point: its neighbours fall back to what is left.
    r = gridResults(plan, square, 2);
    updateAllDerivatives(plan, r);
    EXPECT_TRUE(std::isnan(r[0].values[0]));
    EXPECT_TRUE(r[2].values.empty());
    EXPECT_TRUE(std::isnan(r[4].values[0]));
    EXPECT_DOUBLE_EQ(r[3].values[0], 3); // b = 20 keeps its neighbours
}

// The bias sweep of the Schottky sample: C = q dN/dV of the electron sheet
// density against the depletion approximation C = eps/W with
// W = sqrt(2 eps (Vbi - V - kT/q) / (q Nd)) and Vbi = phiB - (kT/q) ln(Nc/Nd)
// (Sze and Ng, Physics of Semiconductor Devices, 3rd ed., sections 2.3.2 and
// 3.2.2), GaAs values from materials.txt. Within 3 % at each bias.
TEST(SweepDerivative, SchottkyCapacitanceFollowsTheDepletionApproximation) {
    QTemporaryDir root;
    SweepPlan plan;
    plan.solverFolder = sweeptest::makeSolverFolder(root.path());
    plan.program = "1dpoi.exe";
    plan.scriptName = "schottky";
    plan.scriptTemplate =
        QString::fromStdString(readBytes(ORVALIS_WORKSPACE_DIR "/Input/schottky_diode.txt"));
    plan.scriptTemplate.replace(QRegularExpression("\nbias 0 [^\n]*"), "\nbias {bias}");
    plan.variables = {{"bias", parseValues("-2.1:0.1:0.1")}};
    plan.collect = {Quantity::parse("d(electrons)/d(bias)")};
    SweepRun run(plan);
    ASSERT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError));

    const QString materials =
        QString::fromStdString(readBytes(ORVALIS_WORKSPACE_DIR "/Output/materials.txt"));
    const auto value = [&](const char *key) {
        const QRegularExpression re(QStringLiteral("\nmaterial GaAs .* %1 ([0-9.eE+-]+)").arg(key));
        return re.match(materials).captured(1).toDouble();
    };
    constexpr double q = 1.602176634e-19, eps0 = 8.8541878128e-14, kB = 1.380649e-23,
                     h = 6.62607015e-34, m0 = 9.1093837015e-31, pi = 3.141592653589793;
    const double T = 300, Nd = 1e17, phiB = 0.8, kTq = kB * T / q;
    const double eps = value("eps") * eps0;
    const double Nc = 2 * std::pow(2 * pi * value("me") * m0 * kB * T / (h * h), 1.5) * 1e-6;
    const double Vbi = phiB - kTq * std::log(Nc / Nd);
    ASSERT_NEAR(Vbi, 0.764, 0.01); // the sample's own comment
    for (const PointResult &r : run.results()) {
        const double V = r.swept[0];
        if (V < -2.05 || V > 0.05) {
            continue; // the ends have one-sided differences only
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const double C = q * r.values[0];
        const double W = std::sqrt(2 * eps * (Vbi - V - kTq) / (q * Nd));
        EXPECT_NEAR(C / (eps / W), 1, 0.03) << "bias " << V;
    }
}

} // namespace
