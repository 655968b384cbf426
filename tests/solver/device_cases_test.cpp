// Device cases against textbook formulas: each case names its formula and
// tolerance beside it.
#include "report.h"
#include "solve.h"

#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace orvalis::solver;
using SolverContract::BandColumn;

namespace {
constexpr double Eps0 = phys::VacuumPermittivity; // [F/cm]
constexpr double Q = phys::ElementaryCharge;      // [C]

Result solveScript(const std::string &text) {
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    return solve(parseScript(text, lib));
}

std::size_t nodeAtDepth(const Device &d, double x) {
    std::size_t i = 0;
    while (i + 1 < d.nodes() && d.x[i] < x - 1e-9) {
        ++i;
    }
    return i;
}

// A shipped sample's script.
std::string sample(const std::string &name) {
    return solvertest::readText(std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Input" /
                                (name + ".txt"));
}

// Electrons [cm^-2] from depth a to the bottom.
double electronsBelow(const Result &r, double a) {
    return sheetDensities(r.device, r.classical, false, nodeAtDepth(r.device, a),
                          r.device.nodes() - 1)
        .electrons;
}
} // namespace

// Delta doping: a donor sheet of dose N gives the channel the same electrons
// as a 1 nm layer of N / 1 nm, within 2 % (the two differ by the 1 nm spread).
TEST(DeviceCases, DonorSheetMatchesAThinDopedLayer) {
    const std::string head = "surface schottky 0.8\nsubstrate zerofield\nmesh 0.25\n";
    const Result sheet = solveScript(head + "layer AlGaAs 40 x 0.3\nlayer GaAs 300\n"
                                            "sheet 20 Nd 3e12\n");
    const Result layer = solveScript(head + "layer AlGaAs 19.5 x 0.3\n"
                                            "layer AlGaAs 1 x 0.3 Nd 3e19\n"
                                            "layer AlGaAs 19.5 x 0.3\nlayer GaAs 300\n");
    const double ns = electronsBelow(sheet, 40), nsLayer = electronsBelow(layer, 40);
    EXPECT_GT(nsLayer, 1e11);
    EXPECT_NEAR(ns / nsLayer, 1.0, 0.02) << ns << " against " << nsLayer;
}

// Gauss's law: a fixed sheet sigma steps the field by q sigma / eps, within 1 %.
TEST(DeviceCases, ChargeSheetStepsTheFieldByGauss) {
    for (double sigma : {1e12, -2e12}) {
        const Result r = solveScript("surface schottky 0.7\nsubstrate zerofield\n"
                                     "layer GaAs 200\nsheet 100 charge " +
                                     std::to_string(sigma) + "\n");
        const auto rows = bandTable(r.device, r.classical, false);
        std::size_t k = 0;
        while (rows[k][column(BandColumn::X)] < 100 - 1e-9) {
            ++k;
        }
        ASSERT_DOUBLE_EQ(rows[k + 1][column(BandColumn::X)], 100.0);
        const double jump =
            rows[k + 1][column(BandColumn::Field)] - rows[k][column(BandColumn::Field)];
        const double gauss = Q * sigma / (12.90 * Eps0); // [V/cm]
        EXPECT_NEAR(jump / gauss, 1.0, 0.01) << sigma;
    }
}

namespace {
// The exact classical MOS solution (Sze and Ng, chapter 4, with
// Fermi-Dirac carriers and the layer's own dopant model): the first integral
// of Poisson's equation gives the semiconductor's surface field
//   E_s^2 = (2 q / eps_s) Integral_{psi_B}^{psi_s} -rho(psi) dpsi,
// the oxide (no charge) carries eps_s E_s / eps_ox over its thickness, and
// the inversion charge is Integral n(psi) / |dpsi/dx| dpsi.
struct MosExact {
    double surfacePotential = 0; ///< psi_s - psi_B [V]
    double inversion = 0;        ///< electrons [cm^-2]
};

MosExact exactMos(const Layer &si, const Occupancy &o, double psiGate, double psiBulk, double epsOx,
                  double dOx) {
    // Field in the semiconductor [V/nm] at surface potential psi (absolute).
    constexpr int Steps = 4000;
    auto fieldAt = [&](double psi, std::vector<double> *profile) {
        double integral = 0, prevRho = localCharge(si, psiBulk, o).rho();
        const double h = (psi - psiBulk) / Steps;
        if (profile) {
            profile->assign(1, 0.0);
        }
        for (int k = 1; k <= Steps; ++k) {
            const double rho = localCharge(si, psiBulk + k * h, o).rho();
            integral -= 0.5 * (rho + prevRho) * h;
            prevRho = rho;
            if (profile) {
                profile->push_back(std::sqrt(std::max(0.0, 2 * phys::Poisson / si.eps * integral)));
            }
        }
        return std::copysign(std::sqrt(std::max(0.0, 2 * phys::Poisson / si.eps * integral)),
                             psi - psiBulk);
    };
    double lo = std::min(psiGate, psiBulk) - 1, hi = std::max(psiGate, psiBulk) + 1;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        const double mismatch = epsOx * (psiGate - mid) / dOx - si.eps * fieldAt(mid, nullptr);
        (mismatch > 0 ? lo : hi) = mid;
    }
    MosExact e;
    const double psiS = 0.5 * (lo + hi);
    e.surfacePotential = psiS - psiBulk;
    std::vector<double> field;
    fieldAt(psiS, &field);
    const double h = (psiS - psiBulk) / Steps;
    const double nBulk = localCharge(si, psiBulk, o).n;
    for (int k = 1; k <= Steps; ++k) { // midpoints avoid the zero field at psi_B
        const double psi = psiBulk + (k - 0.5) * h;
        const double f =
            0.5 * (field[static_cast<std::size_t>(k)] + field[static_cast<std::size_t>(k - 1)]);
        e.inversion += (localCharge(si, psi, o).n - nBulk) / f * std::fabs(h) * 1e-7;
    }
    return e;
}
} // namespace

// MOS capacitor (Al-like gate 3.15 eV over 10 nm SiO2 on p-Si 1e17) at DC:
// both carriers at the body's level, so it accumulates, depletes and
// inverts. Surface potential and inversion charge within 2 % of the exact
// classical solution; in strong inversion dQn/dV within 5 % of Cox / q.
TEST(DeviceCases, MosCapacitorFollowsTheExactClassicalSolution) {
    const double dOx = 10, epsOx = 3.9;
    double previousInversion = 0;
    for (double bias : {-2.0, 0.0, 0.5, 2.0, 3.0}) {
        const Result r = solveScript("surface schottky 3.15\nbias " + std::to_string(bias) +
                                     "\nmesh 0.1\nlayer SiO2 10\nlayer Si 300 Na 1e17\n");
        const Device &d = r.device;
        const std::size_t iface = nodeAtDepth(d, dOx);
        const MosExact exact =
            exactMos(d.layers[1], d.occupancyAt(d.nodes() - 1), r.classical.potential.front(),
                     r.classical.potential.back(), epsOx, dOx);
        const double psiS = r.classical.potential[iface] - r.classical.potential.back();
        EXPECT_NEAR(psiS, exact.surfacePotential, 0.02 * std::fabs(exact.surfacePotential))
            << bias << " V";
        const double inversion = electronsBelow(r, dOx);
        if (exact.inversion > 1e11) {
            EXPECT_NEAR(inversion / exact.inversion, 1.0, 0.02) << bias << " V";
        }
        if (bias == -2.0) { // accumulation: holes pile up at the surface
            EXPECT_LT(psiS, 0) << "no accumulation";
        }
        if (bias == 3.0) {
            const double coxOverQ = epsOx * Eps0 / (dOx * 1e-7) / Q; // [cm^-2 / V]
            EXPECT_NEAR((inversion - previousInversion) / coxOverQ, 1.0, 0.05);
        }
        previousInversion = inversion;
    }
}

namespace {
// Channel electrons of a GaAs/Al0.3Ga0.7As HEMT at 77 K (quantized) [cm^-2].
double hemtChannel(double bufferNa, double bias) {
    const Result r =
        solveScript("temperature 77\nsurface schottky 0.8\nbias " + std::to_string(bias) +
                    "\nlayer AlGaAs 30 x 0.3 Nd 2e18\nlayer AlGaAs 5 x 0.3\n"
                    "layer GaAs 500 Na " +
                    std::to_string(bufferNa) + "\nschrodinger 25 80 0.1\nquantized\n");
    return sheetDensities(r.device, r.quantum, true, r.device.regionFirst, r.device.regionLast)
        .electrons;
}
} // namespace

// HEMT on an undoped, Na 1e14 and Na 1e16 buffer: the channel follows the
// gate down to pinch-off, ns falling monotonically, and while the doped
// barrier is depleted (1e11 < ns < 1e12) dns/dV within 10 % of the
// charge-control model (Delagebeaudeuf and Linh, IEEE Trans. Electron
// Devices 29, 955 (1982)):
//   q dV/dns = q^2 d / eps_b + dE0/dns + dEf/dns,
// d = 35 nm gate to channel; E0 the triangular-well level in the average
// field q (N_depl + ns / 2) / eps_c (Ando, Fowler, Stern, Rev. Mod. Phys. 54,
// 437 (1982)), N_depl = sqrt(2 eps_c Na Eg) / q the buffer's depletion
// charge; Ef - E0 = kT ln(exp(ns / (D kT)) - 1), D = m / (pi hbar^2).
TEST(DeviceCases, HemtChannelFollowsTheGateOnAnyBuffer) {
    const double kT = phys::Boltzmann * 77, mass = 0.067;
    const double epsB = 12.05 * Eps0, epsC = 12.90 * Eps0; // AlGaAs x 0.3, GaAs [F/cm]
    const double dos = phys::Dos2d * mass;                 // [cm^-2 / eV]
    const double gapC = 1.508;                             // GaAs at 77 K [eV]
    // E0 = airy (F)^(2/3), F in V/nm: (hbar^2 / 2m)^(1/3) (9 pi / 8)^(2/3).
    const double airy = std::cbrt(phys::Hbar2Over2m0 / mass) * std::pow(9 * M_PI / 8, 2.0 / 3);
    const double fieldPerSheet = Q / epsC * 1e-7; // [V/nm per cm^-2]
    constexpr double Step = 0.025;                // [V]
    for (double na : {0.0, 1e14, 1e16}) {
        const double depletion = std::sqrt(2 * epsC * na * gapC / Q); // [cm^-2]
        double previous = INFINITY;
        for (double bias : {-0.2, -0.4, -0.6}) {
            const double upper = hemtChannel(na, bias + Step);
            const double lower = hemtChannel(na, bias - Step);
            EXPECT_LT(upper, previous) << na << " at " << bias << " V";
            EXPECT_LT(lower, upper) << na << " at " << bias << " V";
            previous = lower;
            const double ns = 0.5 * (upper + lower);
            if (ns < 1e11 || ns > 1e12) {
                continue;
            }
            const double fEff = fieldPerSheet * (depletion + ns / 2);
            const double dE0 = airy * (2.0 / 3) * std::pow(fEff, -1.0 / 3) * fieldPerSheet / 2;
            const double dEf = 1 / dos / (1 - std::exp(-ns / (dos * kT)));
            const double model = 1 / (Q * 35e-7 / epsB + dE0 + dEf); // [cm^-2 / V]
            EXPECT_NEAR((upper - lower) / (2 * Step) / model, 1.0, 0.10)
                << "Na " << na << " at " << bias << " V, ns " << ns;
        }
        EXPECT_LT(hemtChannel(na, -0.9), 1e9) << "no pinch-off on Na " << na;
    }
}

// Bias is limited by the solved field, not by the heaviest doping: these ran
// into a refusal at 0.5 V (1e19 contact layer) and 0.15 V (3e19 delta layer).
// A one-sided GaAs junction at 1e16 breaks down near 88 V (Sze and Ng,
// section 2.4.3: 60 V (Eg / 1.1 eV)^1.5 (N / 1e16)^-0.75), at a peak field
// of sqrt(2 q N V / eps) = 5.0e5 V/cm; the default GaAs field of 4.2e5 V/cm
// (1.73e5 Eg^2.5, Hudgins et al.) warns from about 60 V on. A warning needs
// the field beyond breakdown over a drop of 1.5 Eg (impact-ionisation threshold).
TEST(DeviceCases, BreakdownIsAWarningAfterTheSolve) {
    const struct {
        const char *script;
        bool warns;
    } cases[] = {
        {"surface schottky 0.8\nbias -1\nlayer GaAs 300 Nd 1e16\nlayer GaAs 100 Nd 1e19\n", false},
        {"surface schottky 0.8\nbias -1\nlayer AlGaAs 25 x 0.25\nlayer AlGaAs 1 x 0.25 Nd 3e19\n"
         "layer AlGaAs 4 x 0.25\nlayer GaAs 300\n",
         false},
        {"surface schottky 0.8\nbias -80\nmesh 2\nlayer GaAs 3000 Nd 1e16\nlayer GaAs 100 Nd "
         "1e19\n",
         true},
        // 5e5 V/cm in a 5 nm cap under the gate of a HEMT on a p-type buffer,
        // whose forward direction is still positive: 0.25 V, far below 1.5 Eg.
        {"temperature 77\nsurface schottky 0.8\nbias -0.9\nlayer GaAs 5\n"
         "layer AlGaAs 20 x 0.3 Nd 3.3e18\nlayer AlGaAs 5 x 0.3\nlayer GaAs 500 Na 1e14\n",
         false},
        // SiO2 breaks down by its field: 1e7 V/cm over 10 nm of oxide.
        {"surface schottky 3.15\nbias 9\nlayer SiO2 10\nlayer Si 300 Na 1e17\n", false},
        {"surface schottky 3.15\nbias 12\nlayer SiO2 10\nlayer Si 300 Na 1e17\n", true},
    };
    for (const auto &c : cases) {
        const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
        const Script script = parseScript(c.script, lib);
        const std::string report = statusReport("case", script, solve(script), 0);
        EXPECT_NE(report.find("Peak field: "), std::string::npos) << c.script;
        EXPECT_EQ(report.find("Warning: layer 1 (") != std::string::npos, c.warns) << c.script;
    }
}

// An ohmic contact to an undoped layer holds it at the intrinsic level,
// Ec - Ef = Eg / 2 + (kT / 2) ln(Nc / Nv) (Sze and Ng, chapter 1), within
// 1 meV, even where every density underflows (a few kelvin).
TEST(DeviceCases, UndopedLayerAtAnOhmicContactSitsAtTheIntrinsicLevel) {
    for (double t : {300.0, 10.0, 2.0}) {
        const Result r = solveScript("temperature " + std::to_string(t) +
                                     "\nsurface schottky 0.7\nlayer GaAs 100\n");
        const Layer &l = r.device.layers[0];
        const double expected = 0.5 * (l.ec0 - l.ev0) + 0.5 * r.device.kT * std::log(l.nc / l.nv);
        const auto rows = bandTable(r.device, r.classical, false);
        EXPECT_NEAR(rows.back()[column(BandColumn::Ec)], expected, 1e-3) << t << " K";
    }
}

namespace {
// The quantized electrons below depth top: their sheet density [cm^-2] and
// centroid below top [nm].
struct Channel {
    double electrons = 0, centroid = 0;
};

Channel channelBelow(const Result &r, double top) {
    const auto rows = bandTable(r.device, r.quantum, true);
    double n = 0, xn = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double x0 = rows[i][column(BandColumn::X)], x1 = rows[i + 1][column(BandColumn::X)];
        if (x0 < top - 1e-9) {
            continue;
        }
        const double n0 = rows[i][column(BandColumn::N)], n1 = rows[i + 1][column(BandColumn::N)];
        n += 0.5 * (n0 + n1) * (x1 - x0);
        xn += 0.5 * (n0 * (x0 - top) + n1 * (x1 - top)) * (x1 - x0);
    }
    return {n * 1e-7, xn / n};
}

// Conduction-band edge at depth x, from above [eV].
double ecAt(const Result &r, double x) {
    const auto rows = bandTable(r.device, r.quantum, true);
    std::size_t i = 0;
    while (i + 1 < rows.size() && rows[i][column(BandColumn::X)] < x - 1e-9) {
        ++i;
    }
    return rows[i][column(BandColumn::Ec)];
}

// Integral of dx / eps_r from the surface to depth x [nm].
double dielectricDepth(const Device &d, double x) {
    double sum = 0;
    for (std::size_t c = 0; c + 1 < d.nodes() && d.x[c] < x - 1e-9; ++c) {
        sum += (d.x[c + 1] - d.x[c]) / d.layers[static_cast<std::size_t>(d.cellLayer[c])].eps;
    }
    return sum;
}
} // namespace

// Delta-doped HEMTs under reverse bias: every electron follows source and
// drain, so the default levels give the channel (everything below its top,
// the tail in the buffer too) what `fermi electrons body` gives it (within
// 3 %), and the channel empties as the bias falls. Once the delta sheet's own
// well is empty (Ec at the sheet above the Fermi level at both biases of a
// step) the gate depletes the channel by charge control (Sze and Ng, Physics
// of Semiconductor Devices, 3rd ed., chapter 7, MODFET):
//   dns/dV = 1 / (q (d/eps_b + dd/eps_c)),
// d the gate-to-channel distance (each layer over its own permittivity), dd
// the channel electrons' centroid below the interface, measured. Within 15 %:
// the formula leaves out the Fermi level's rise in the 2-D density of states
// (5-15 % of the distance) and counts the centroid in full where the
// subband's own shift sees less of it.
TEST(DeviceCases, DeltaHemtChannelFollowsSourceAndDrain) {
    const struct {
        const char *name;
        std::string script;
        double sheet, channelTop; ///< [nm]
    } cases[] = {
        {"shipped pHEMT", sample("phemt_delta"), 30, 34},
        // In0.52Al0.48As/In0.53Ga0.47As on InP: 15 nm barrier, Si delta
        // sheet 4 nm above a 15 nm channel, 0.6 eV gate.
        {"InP HEMT",
         "surface schottky 0.6\nmesh 0.5\nlayer InAlAs 15 x 0.52\nlayer InAlAs 4 x 0.52\n"
         "layer InGaAs 15 x 0.53\nlayer InAlAs 300 x 0.52\nsheet 15 Nd 5e12\n"
         "schrodinger 5 60 0.1\nquantized\n",
         15, 19},
    };
    for (const auto &c : cases) {
        Channel previous;
        double previousBias = 0;
        bool previousEmpty = false;
        int steps = 0;
        for (double bias : {0.0, -0.2, -0.4, -0.6, -0.8}) {
            const std::string head = "bias " + std::to_string(bias) + "\n";
            const Result r = solveScript(head + c.script);
            const Channel ch = channelBelow(r, c.channelTop);
            const Channel body =
                channelBelow(solveScript(head + "fermi electrons body\n" + c.script), c.channelTop);
            EXPECT_NEAR(ch.electrons / body.electrons, 1.0, 0.03) << c.name << " at " << bias;
            const bool empty = ecAt(r, c.sheet) > 0;
            if (bias < 0) {
                EXPECT_LT(ch.electrons, previous.electrons) << c.name << " at " << bias;
            }
            if (bias < 0 && empty && previousEmpty) {
                const Device &d = r.device;
                const double epsC =
                    d.layers[static_cast<std::size_t>(d.cellLayer[nodeAtDepth(d, c.channelTop)])]
                        .eps;
                const double dd = 0.5 * (ch.centroid + previous.centroid);
                const double depth = dielectricDepth(d, c.channelTop) + dd / epsC; // [nm]
                const double model = Eps0 / (Q * depth * 1e-7);                    // [cm^-2 / V]
                const double slope = (previous.electrons - ch.electrons) / (previousBias - bias);
                EXPECT_NEAR(slope / model, 1.0, 0.15)
                    << c.name << " at " << bias << " V: " << ch.electrons << " cm^-2";
                ++steps;
            }
            previous = ch;
            previousBias = bias;
            previousEmpty = empty;
        }
        EXPECT_GE(steps, 2) << c.name << ": the sheet's well never empties";
    }
}

// The shipped Schottky diodes: the holes' only contact is the metal, so
// reverse bias grows no inversion layer (with the body's level they would
// hold 1.2e14 cm^-2 at -2 V); the samples say 20 cm^-2, below 1e3 here.
TEST(DeviceCases, SchottkyDiodeSamplesGrowNoHoleInversionLayer) {
    for (const char *name : {"schottky_diode", "schottky_reverse"}) {
        const Result r = solveScript(sample(name));
        EXPECT_EQ(r.device.holeGateDepth, INFINITY) << name;
        const SheetDensities all =
            sheetDensities(r.device, r.classical, false, 0, r.device.nodes() - 1);
        EXPECT_LT(all.holes, 1e3) << name;
    }
}

// Which contact each carrier follows under bias: the gate above a depth, the
// body below it (0: body everywhere, infinite: gate everywhere).
TEST(DeviceCases, EachCarrierFollowsTheContactItReaches) {
    const double All = INFINITY;
    const struct {
        const char *script;
        double electronGateDepth, holeGateDepth;
    } cases[] = {
        // Schottky diode on n-GaAs: the holes' only contact is the metal.
        {"surface schottky 0.8\nlayer GaAs 500 Nd 1e17\n", 0, All},
        // On p-GaAs the other way round.
        {"surface schottky 0.8\nlayer GaAs 500 Na 1e17\n", All, 0},
        // HEMT on a p-type buffer: every electron at the body's level, the
        // undoped cap's too, and the buffer's holes; holes above the buffer
        // have only the gate.
        {"surface schottky 0.8\nlayer GaAs 5\nlayer AlGaAs 20 x 0.3 Nd 3e18\n"
         "layer AlGaAs 5 x 0.3\nlayer GaAs 500 Na 1e14\n",
         0, 30},
        // A delta-doped HEMT: the electrons above the sheet too.
        {"surface schottky 0.8\nlayer AlGaAs 30 x 0.3\nlayer GaAs 300\nsheet 20 Nd 5e12\n", 0, All},
        // MOS: nothing crosses the oxide, whatever the doping.
        {"surface schottky 3.15\nlayer SiO2 10\nlayer Si 300 Na 1e17\n", 0, 0},
        // p+ on n with an ohmic surface: holes follow the surface contact.
        {"layer GaAs 200 Na 1e18\nlayer GaAs 400 Nd 1e16\n", 0, All},
        // The script decides.
        {"fermi holes body\nfermi electrons gate\nsurface schottky 0.8\nlayer GaAs 500 Nd 1e17\n",
         All, 0},
    };
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    for (const auto &c : cases) {
        const Device d = buildDevice(parseScript(std::string("bias -0.1\n") + c.script, lib));
        EXPECT_EQ(d.electronGateDepth, c.electronGateDepth) << c.script;
        EXPECT_EQ(d.holeGateDepth, c.holeGateDepth) << c.script;
        EXPECT_FALSE(d.electronReason.empty() || d.holeReason.empty()) << c.script;
    }
}

// Forward bias beyond the narrowest gap, in quasi-equilibrium: the
// quasi-Fermi levels stay flat across the active region, split by qV, so the
// undoped barrier holds n p = ni^2 exp(qV / kT) (the law of the junction, Sze
// and Ng, chapter 2, the ideal diode; ni^2 = n p e^(Eg / kT) at zero bias,
// whatever the density of states; within 1 %, Boltzmann carriers there), and
// the well fills with both carriers: more than 1e12 cm^-2 each over the
// well's depths, semiclassical and quantized. The barrier depth is inside the
// undoped layer above the well.
TEST(DeviceCases, ForwardBiasBeyondTheGapFillsTheWell) {
    const struct {
        const char *name;
        std::string script;
        double bias, barrier, wellTop, wellBottom; ///< [V], [nm]
    } cases[] = {
        {"GaAs well in an Al0.3Ga0.7As p-i-n",
         "mesh 0.2\nlayer AlGaAs 200 x 0.3 Na 1e18\nlayer AlGaAs 50 x 0.3\nlayer GaAs 10\n"
         "layer AlGaAs 50 x 0.3\nlayer AlGaAs 200 x 0.3 Nd 1e18\nschrodinger 230 290 0.05\n"
         "quantized\n",
         1.50, 225, 250, 260},
        {"In0.15Ga0.85N well in a GaN p-n",
         "mesh 0.2\nlayer GaN 200 Na 1e19\nlayer GaN 10\nlayer InGaN 3 x 0.15\nlayer GaN 10\n"
         "layer GaN 200 Nd 1e18\nschrodinger 200 223 0.05\nquantized\n",
         3.0, 205, 210, 213},
    };
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    for (const auto &c : cases) {
        // n p exp(Eg / kT) at the barrier depth [cm^-6].
        auto massAction = [&](const Result &r) {
            const auto rows = bandTable(r.device, r.classical, false);
            std::size_t k = 0;
            while (rows[k][column(BandColumn::X)] < c.barrier - 1e-9) {
                ++k;
            }
            const auto &row = rows[k];
            return row[column(BandColumn::N)] * row[column(BandColumn::P)] *
                   std::exp((row[column(BandColumn::Ec)] - row[column(BandColumn::Ev)]) /
                            r.device.kT);
        };
        const Script script = parseScript("bias " + std::to_string(c.bias) + "\n" + c.script, lib);
        const Result r = solve(script);
        const double ni2 = massAction(solve(parseScript(c.script, lib)));
        EXPECT_NEAR(massAction(r) / (ni2 * std::exp(c.bias / r.device.kT)), 1.0, 0.01) << c.name;
        const Device &d = r.device;
        const std::size_t first = nodeAtDepth(d, c.wellTop), last = nodeAtDepth(d, c.wellBottom);
        for (bool quantum : {false, true}) {
            const SheetDensities well =
                sheetDensities(d, quantum ? r.quantum : r.classical, quantum, first, last);
            EXPECT_GT(well.electrons, 1e12) << c.name << (quantum ? " quantized" : "");
            EXPECT_GT(well.holes, 1e12) << c.name << (quantum ? " quantized" : "");
        }
        const std::string report = statusReport("case", script, r, 0);
        EXPECT_NE(report.find("current and series resistance are not modelled"), std::string::npos)
            << c.name;
    }
}
