#include "poisson.h"

#include "fermi.h"
#include "input_error.h"
#include "tridiagonal.h"
#include "units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace orvalis::solver {

namespace {
constexpr int MaxNewton = 1000;
constexpr double Tolerance = 1e-10; // [V]
// Steps beyond this are damped logarithmically. Not below 25 mV: at low
// temperature kT alone would crawl through hundreds of iterations.
constexpr double DampingFloor = 0.025; // [V]
// A converged solution satisfies every node's box equation to this fraction
// of the largest term in it (fluxes, charges), or so closely that the node's
// own correction would be below ResidualPotential (near-empty undoped nodes).
constexpr double ResidualTolerance = 1e-6;
constexpr double ResidualPotential = 1e-8; // [V]
// The subband charge's Taylor series holds within this potential change [kT].
constexpr double SeriesReach = 0.01;

// One subband's carriers at region node k, its energy moved by the potential
// change shift [V], and their derivative by the potential.
void addSubband(const Subband &b, bool electron, const Occupancy &o, std::size_t k, double shift,
                double &dens, double &deriv) {
    const double kT = o.kT;
    const double w = b.psi[k] * b.psi[k] * units::NmPerCm; // [cm^-1]
    if (w == 0.0) {
        return;
    }
    const double c = phys::Dos2d * b.mass * b.degeneracy * kT * w;
    // An electron energy E moves to E - shift when the potential rises by shift.
    const double eta = electron ? (o.efn + shift - b.energy) / kT : (b.energy - shift - o.efp) / kT;
    // ln(1 + e^eta) and the logistic 1 / (1 + e^-eta) from one table look-up.
    double filled = 0, occupied = 0;
    logOnePlusExpAndLogistic(eta, filled, occupied);
    dens += c * filled;
    deriv += (electron ? 1.0 : -1.0) * c * occupied / kT;
}

void addSubbands(const std::vector<Subband> &bands, bool electron, const Occupancy &o,
                 std::size_t k, double shift, double &dens, double &deriv) {
    for (const Subband &b : bands) {
        // Listed only (quasi-bound beyond the charge window): no charge here
        // either, as in the series of quantum_charge.cpp.
        if (b.carriesCharge) {
            addSubband(b, electron, o, k, shift, dens, deriv);
        }
    }
}

// eps / h of every cell: how strongly the box scheme couples its two nodes [1/nm].
std::vector<double> cellCouplings(const Device &d) {
    std::vector<double> epsOverH(d.nodes() - 1);
    for (std::size_t c = 0; c < epsOverH.size(); ++c) {
        epsOverH[c] =
            d.layers[static_cast<std::size_t>(d.cellLayer[c])].eps / (d.x[c + 1] - d.x[c]);
    }
    return epsOverH;
}

// The box integral of rho over node i's share of the mesh [cm^-3 nm], and its
// derivative by the node potential [cm^-3 nm / V].
struct BoxCharge {
    double charge = 0, derivative = 0;
    double magnitude = 0; ///< the same integral of |p| + |n| + |Nd+| + |Na-| [cm^-3 nm]
};

BoxCharge boxCharge(const Device &d, const QuantumCharge *q, std::size_t i, double psiNode) {
    const bool quantum = isQuantumNode(d, q, i);
    double qn = 0, qp = 0, dqn = 0, dqp = 0;
    if (quantum) {
        quantumDensity(d, *q, i, psiNode, qn, qp, dqn, dqp);
    }
    BoxCharge box;
    LocalCharge c;
    int charged = -1; // the layer c belongs to
    for (auto [layer, h] :
         {std::pair{d.leftLayer(i), d.halfLeft(i)}, std::pair{d.rightLayer(i), d.halfRight(i)}}) {
        if (layer < 0) {
            continue;
        }
        // Inside a layer both halves of the box see the same charge; on a
        // quantum node the subbands hold the carriers, so only the dopants.
        if (layer != charged) {
            const Layer &l = d.layers[static_cast<std::size_t>(layer)];
            if (quantum) {
                c = dopantCharge(l, psiNode, d.occupancyAt(i));
            } else {
                c = localCharge(l, psiNode, d.occupancyAt(i));
            }
            charged = layer;
        }
        if (quantum) {
            box.charge += h * (qp - qn + c.ndPlus - c.naMinus);
            box.derivative += h * (dqp - dqn + c.dNd - c.dNa);
            box.magnitude += h * (qp + qn + c.ndPlus + c.naMinus);
        } else {
            box.magnitude += h * (c.p + c.n + c.ndPlus + c.naMinus);
            box.charge += h * c.rho();
            box.derivative += h * c.drho();
        }
    }
    return box;
}

// Newton's linear system at psi: the Jacobian of the box-integrated residual,
// minus the residual on the right. The matrix is diagonally dominant, since
// every charge derivative has the sign of the Laplacian's diagonal.
// A sheet on node i: its charge [cm^-2] in the box integral's unit [cm^-3 nm].
void addSheet(BoxCharge &box, double sheet) {
    box.charge += sheet * units::NmPerCm;
    box.magnitude += std::fabs(sheet) * units::NmPerCm;
}

void assembleNewtonSystem(const Device &d, const std::vector<double> &epsOverH,
                          const std::vector<double> &sheet, const std::vector<double> &psi,
                          const QuantumCharge *q, TridiagonalSystem &system) {
    const std::size_t n = psi.size();
    for (std::size_t i = 0; i < n; ++i) {
        double f = 0, df = 0;
        system.lower[i] = system.upper[i] = 0;
        if (i > 0) {
            f -= epsOverH[i - 1] * (psi[i] - psi[i - 1]);
            df -= epsOverH[i - 1];
            system.lower[i] = epsOverH[i - 1];
        }
        if (i + 1 < n) {
            f += epsOverH[i] * (psi[i + 1] - psi[i]);
            df -= epsOverH[i];
            system.upper[i] = epsOverH[i];
        }
        BoxCharge box = boxCharge(d, q, i, psi[i]);
        addSheet(box, sheet[i]);
        f += phys::Poisson * box.charge;
        df += phys::Poisson * box.derivative;
        system.diag[i] = df;
        system.rhs[i] = -f;
    }
    // Dirichlet rows: the contacts hold their potentials.
    system.diag[0] = 1;
    system.upper[0] = 0;
    system.rhs[0] = 0;
    if (d.substrate == SubstrateContact::Ohmic) {
        system.diag[n - 1] = 1;
        system.lower[n - 1] = 0;
        system.rhs[n - 1] = 0;
    }
}

// Adds the Newton step to psi and returns its largest component [V].
// Logarithmic damping: large steps shrink, small steps stay Newton's.
double applyDampedStep(const std::vector<double> &step, double damping, std::vector<double> &psi) {
    double largest = 0;
    for (std::size_t i = 0; i < psi.size(); ++i) {
        double delta = step[i];
        largest = std::max(largest, std::fabs(delta));
        if (std::fabs(delta) > damping) {
            delta = std::copysign(damping * (1.0 + std::log(std::fabs(delta) / damping)), delta);
        }
        psi[i] += delta;
    }
    return largest;
}
// The largest box-equation residual of the free nodes, relative to the
// largest term of its equation; nodes whose residual moves them by less than
// ResidualPotential count as exact.
double relativeResidual(const Device &d, const std::vector<double> &epsOverH,
                        const std::vector<double> &sheet, const std::vector<double> &psi,
                        const QuantumCharge *q) {
    const std::size_t n = psi.size();
    const std::size_t last = d.substrate == SubstrateContact::Ohmic ? n - 1 : n;
    double worst = 0;
    for (std::size_t i = 1; i < last; ++i) {
        const double left = epsOverH[i - 1] * (psi[i] - psi[i - 1]);
        const double right = i + 1 < n ? epsOverH[i] * (psi[i + 1] - psi[i]) : 0.0;
        BoxCharge box = boxCharge(d, q, i, psi[i]);
        addSheet(box, sheet[i]);
        const double f = right - left + phys::Poisson * box.charge;
        const double scale = std::fabs(left) + std::fabs(right) + phys::Poisson * box.magnitude;
        const double diagonal =
            epsOverH[i - 1] + (i + 1 < n ? epsOverH[i] : 0.0) - phys::Poisson * box.derivative;
        if (std::fabs(f) < ResidualPotential * diagonal) {
            continue;
        }
        if (scale > 0) {
            worst = std::max(worst, std::fabs(f) / scale);
        }
    }
    return worst;
}
} // namespace

bool isQuantumNode(const Device &d, const QuantumCharge *q, std::size_t i) {
    return q && q->states && d.hasRegion && i > d.regionFirst && i < d.regionLast;
}

void quantumDensity(const Device &d, const QuantumCharge &q, std::size_t i, double psiNode,
                    double &n, double &p, double &dn, double &dp) {
    const std::size_t k = i - d.regionFirst;
    const double shift = psiNode - q.psiRef[k];
    if (shift == 0.0 && !q.rest.n.empty()) {
        n = q.rest.n[k];
        p = q.rest.p[k];
        dn = q.rest.dn[k];
        dp = q.rest.dp[k];
        return;
    }
    n = p = dn = dp = 0;
    const Occupancy o = d.occupancyAt(i);
    const double u = shift / o.kT;
    if (q.prepared && std::fabs(u) < SeriesReach) {
        const std::array<double, 4> &e = q.electronSeries[k], &h = q.holeSeries[k];
        n = e[0] + u * (e[1] + u * (e[2] / 2 + u * e[3] / 6));
        dn = (e[1] + u * (e[2] + u * e[3] / 2)) / o.kT;
        p = h[0] - u * (h[1] - u * (h[2] / 2 - u * h[3] / 6));
        dp = -(h[1] - u * (h[2] - u * h[3] / 2)) / o.kT;
        return;
    }
    for (const BandInfo &band : Bands) {
        const bool electron = band.electron();
        addSubbands(q.states->of(band.band), electron, o, k, shift, electron ? n : p,
                    electron ? dn : dp);
    }
}

double surfacePotential(const Device &d) {
    const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer.front())];
    if (d.surface == SurfaceContact::Schottky) {
        return l.ec0 - d.barrier + d.bias; // Ec(0) = barrier - bias
    }
    // The surface layer's majority carrier is the one that follows the surface
    // contact (the script reader sees to it), so neutral here means neutral.
    return neutralPotential(l, d.occupancyAt(0));
}

double substratePotential(const Device &d) {
    return neutralPotential(d.layers[static_cast<std::size_t>(d.cellLayer.back())],
                            d.occupancyAt(d.nodes() - 1));
}

std::vector<double> initialPotential(const Device &d) {
    // Neutral potential per layer and per pair of levels (gate or body for each carrier).
    constexpr double Unset = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::array<double, 4>> neutral(d.layers.size(), {Unset, Unset, Unset, Unset});
    std::vector<double> psi(d.nodes());
    for (std::size_t i = 0; i < psi.size(); ++i) {
        const auto l =
            static_cast<std::size_t>(d.rightLayer(i) >= 0 ? d.rightLayer(i) : d.leftLayer(i));
        const Occupancy o = d.occupancyAt(i);
        double &cached = neutral[l][(o.efn != 0 ? 1 : 0) + (o.efp != 0 ? 2 : 0)];
        if (std::isnan(cached)) {
            cached = neutralPotential(d.layers[l], o);
        }
        psi[i] = cached;
    }
    psi.front() = surfacePotential(d);
    if (d.substrate == SubstrateContact::Ohmic) {
        psi.back() = substratePotential(d);
    }
    return psi;
}

int solvePoisson(const Device &d, std::vector<double> &psi, const QuantumCharge *q) {
    const std::vector<double> epsOverH = cellCouplings(d);
    const std::vector<double> sheet = nodeSheetCharges(d);
    psi.front() = surfacePotential(d);
    if (d.substrate == SubstrateContact::Ohmic) {
        psi.back() = substratePotential(d);
    }

    const double damping = std::max(d.kT, DampingFloor);
    TridiagonalSystem system(d.nodes());
    double lastUpdate = 0;
    for (int iter = 1; iter <= MaxNewton; ++iter) {
        assembleNewtonSystem(d, epsOverH, sheet, psi, q, system);
        solveInPlace(system);
        lastUpdate = applyDampedStep(system.rhs, damping, psi);
        if (!std::isfinite(lastUpdate)) {
            break;
        }
        if (lastUpdate < Tolerance) {
            const double residual = relativeResidual(d, epsOverH, sheet, psi, q);
            if (residual > ResidualTolerance) {
                std::ostringstream os;
                os.imbue(std::locale::classic());
                os << "Error: check failed: the Poisson residual is " << residual
                   << " of its terms after " << iter << " Newton iterations (limit "
                   << ResidualTolerance << ")";
                throw SolveError(os.str());
            }
            return iter;
        }
    }
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "Error: the Poisson iteration did not converge (last update " << lastUpdate << " V)";
    throw SolveError(os.str());
}

} // namespace orvalis::solver
