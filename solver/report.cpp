#include "report.h"

#include "breakdown.h"
#include "contract/solver_contract.h"
#include "fixed_format.h"
#include "optics.h"
#include "poisson.h"
#include "quasi_bound.h"
#include "quasi_fermi.h"
#include "transitions.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orvalis::solver {

using SolverContract::BandColumn;

namespace {
const char *const Eol = "\r\n";
constexpr double Infinity = std::numeric_limits<double>::infinity();

// "%.9E" keeps sums over thousands of printed values exact to ~1e-9; +Inf
// marks a value a chart leaves out.
char *writeNumber(char *out, double v) {
    if (v == Infinity) {
        constexpr char Inf[] = {'+', 'I', 'n', 'f'};
        return std::copy(std::begin(Inf), std::end(Inf), out);
    }
    if (!std::isfinite(v)) {
        throw std::runtime_error("Error: internal: a result is not finite");
    }
    return formatScientific(out, v);
}

// Appends one tab-separated row of numbers to out, a few numbers at a time
// through a local buffer (one append each, not one per number).
void appendRow(std::string &out, const double *v, std::size_t n) {
    constexpr std::size_t Batch = 16;
    char buf[Batch * (ScientificChars + 1)];
    for (std::size_t from = 0; from < n; from += Batch) {
        char *end = buf;
        for (std::size_t c = from; c < std::min(n, from + Batch); ++c) {
            if (c) {
                *end++ = '\t';
            }
            end = writeNumber(end, v[c]);
        }
        out.append(buf, static_cast<std::size_t>(end - buf));
    }
}

// Room for rows of n numbers ("-1.234567890E+100" and a separator each).
void reserveRows(std::string &out, std::size_t rows, std::size_t n) {
    constexpr std::size_t CharsPerNumber = 18;
    out.reserve(out.size() + rows * (n * CharsPerNumber + 2));
}

std::ostringstream stream() {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    return os;
}

// The carriers on node i from one side's layer (classical or from the subbands).
LocalCharge nodeCharge(const Device &d, const Solution &s, const QuantumCharge *q, std::size_t i,
                       int layer) {
    LocalCharge c =
        localCharge(d.layers[static_cast<std::size_t>(layer)], s.potential[i], d.occupancyAt(i));
    if (isQuantumNode(d, q, i)) {
        double dn, dp;
        quantumDensity(d, *q, i, s.potential[i], c.n, c.p, dn, dp);
    }
    return c;
}

// The subbands of s as charge, when the quantum carriers are asked for.
QuantumCharge subbandCharge(const Device &d, const Solution &s, bool quantumCarriers) {
    QuantumCharge q;
    if (quantumCarriers) {
        q.states = &s.states;
        q.psiRef.assign(s.potential.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                        s.potential.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
        q.rest = s.carriers; // empty for a solution that was not quantized
        if (q.rest.n.empty()) {
            prepareQuantumCharge(d, q);
        }
    }
    return q;
}

// Field at node i from the neighbouring cell of this layer, corrected by
// Gauss's law over the half cell so it is second-order accurate [V/nm].
double nodeField(const Device &d, const Solution &s, const QuantumCharge *q, std::size_t i,
                 int layer, bool fromLeft) {
    const LocalCharge c = nodeCharge(d, s, q, i, layer);
    const double eps = d.layers[static_cast<std::size_t>(layer)].eps;
    const double slope = phys::Poisson * c.rho() / eps;
    if (fromLeft) {
        const double h = d.x[i] - d.x[i - 1];
        return -(s.potential[i] - s.potential[i - 1]) / h + slope * 0.5 * h;
    }
    const double h = d.x[i + 1] - d.x[i];
    return -(s.potential[i + 1] - s.potential[i]) / h - slope * 0.5 * h;
}

// Node i as seen from one side's layer, with the field [V/nm] from that side.
BandRow bandRow(const Device &d, const Solution &s, const QuantumCharge *q, std::size_t i,
                int layer, double fieldVPerNm) {
    const Layer &l = d.layers[static_cast<std::size_t>(layer)];
    const LocalCharge c = nodeCharge(d, s, q, i, layer);
    BandRow r{};
    r[column(BandColumn::X)] = d.x[i];
    r[column(BandColumn::Ec)] = l.ec0 - s.potential[i];
    r[column(BandColumn::Ev)] = l.ev0 - s.potential[i];
    r[column(BandColumn::Field)] = fieldVPerNm * units::NmPerCm;
    r[column(BandColumn::Ef)] = 0.0;
    r[column(BandColumn::N)] = c.n;
    r[column(BandColumn::P)] = c.p;
    r[column(BandColumn::NetDoping)] = c.ndPlus - c.naMinus;
    return r;
}
} // namespace

std::string bandLabels() {
    std::string labels;
    for (const char *label : SolverContract::BandColumnLabels) {
        labels += (labels.empty() ? "" : "\t") + std::string(label);
    }
    return labels;
}

namespace {
// The node of every band-table row: an interface node has two rows.
// An interface node, or one that holds a sheet charge, has two rows: the
// field steps there.
bool twoRows(const Device &d, const std::vector<double> &sheet, std::size_t i) {
    const int left = d.leftLayer(i), right = d.rightLayer(i);
    return left >= 0 && right >= 0 && (left != right || sheet[i] != 0.0);
}

std::vector<std::size_t> rowNodes(const Device &d) {
    const std::vector<double> sheet = nodeSheetCharges(d);
    std::vector<std::size_t> nodes;
    for (std::size_t i = 0; i < d.nodes(); ++i) {
        nodes.push_back(i);
        if (twoRows(d, sheet, i)) {
            nodes.push_back(i);
        }
    }
    return nodes;
}

constexpr double PictureShare = 0.1;   // |psi|^2 peak: this share of the band edge's span
constexpr double MinPictureSpan = 0.1; // [eV]
} // namespace

StateColumns stateColumns(const Device &d, const Solution &s, const std::vector<BandRow> &rows,
                          std::size_t perBand) {
    StateColumns out;
    if (!d.hasRegion) {
        return out;
    }
    const std::vector<std::size_t> nodes = rowNodes(d);
    for (const BandInfo &band : Bands) {
        const bool electron = band.electron();
        const BandColumn edgeColumn = electron ? BandColumn::Ec : BandColumn::Ev;
        double lo = Infinity, hi = -Infinity;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (nodes[r] >= d.regionFirst && nodes[r] <= d.regionLast) {
                lo = std::min(lo, rows[r][column(edgeColumn)]);
                hi = std::max(hi, rows[r][column(edgeColumn)]);
            }
        }
        const double height = PictureShare * std::max(hi - lo, MinPictureSpan); // [eV]
        std::size_t count = 0;
        for (const Subband &b : s.states.of(band.band)) {
            if (!b.bound || count == perBand) {
                continue;
            }
            ++count;
            double peak = 0;
            for (double p : b.psi) {
                peak = std::max(peak, p * p);
            }
            std::vector<double> level(rows.size(), Infinity), density(rows.size(), Infinity);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (nodes[r] < d.regionFirst || nodes[r] > d.regionLast) {
                    continue;
                }
                const double p = b.psi[nodes[r] - d.regionFirst];
                const double edge = rows[r][column(edgeColumn)];
                if (electron ? edge < b.energy : edge > b.energy) {
                    level[r] = b.energy;
                }
                density[r] = b.energy + (electron ? 1 : -1) * height * p * p / peak;
            }
            const std::string name = band.prefix + std::to_string(count);
            out.labels.push_back(SolverContract::levelLabel(name));
            out.columns.push_back(std::move(level));
            out.labels.push_back(SolverContract::densityLabel(name));
            out.columns.push_back(std::move(density));
        }
    }
    return out;
}

std::vector<BandRow> bandTable(const Device &d, const Solution &s, bool quantumCarriers) {
    const QuantumCharge q = subbandCharge(d, s, quantumCarriers);
    const QuantumCharge *qp = quantumCarriers ? &q : nullptr;
    const std::vector<double> sheet = nodeSheetCharges(d);
    std::vector<BandRow> rows;
    for (std::size_t i = 0; i < d.nodes(); ++i) {
        const int left = d.leftLayer(i), right = d.rightLayer(i);
        auto row = [&](int layer, double field) { return bandRow(d, s, qp, i, layer, field); };
        auto field = [&](int layer, bool fromLeft) {
            return nodeField(d, s, qp, i, layer, fromLeft);
        };
        if (twoRows(d, sheet, i)) {
            rows.push_back(row(left, field(left, true)));
            rows.push_back(row(right, field(right, false)));
        } else if (left >= 0 && right >= 0) {
            rows.push_back(row(left, 0.5 * (field(left, true) + field(right, false))));
        } else if (right >= 0) {
            rows.push_back(row(right, field(right, false)));
        } else {
            rows.push_back(row(left, field(left, true)));
        }
    }
    return rows;
}

WaveTable waveTable(const Device &d, const States &st, std::size_t maxPerBand) {
    WaveTable w;
    w.labels.push_back(SolverContract::WaveXLabel);
    w.columns.emplace_back(d.x.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                           d.x.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
    const std::vector<double> x = w.columns[0]; // a copy: columns grows below
    for (const BandInfo &band : Bands) {
        std::size_t count = 0;
        for (const Subband &s : st.of(band.band)) {
            if (!s.bound || count == maxPerBand) {
                continue;
            }
            ++count;
            // Scale to the interval-mean rule that overlap reports use.
            double sum = 0;
            for (std::size_t k = 0; k + 1 < x.size(); ++k) {
                const double mean = 0.5 * (s.psi[k] + s.psi[k + 1]);
                sum += (x[k + 1] - x[k]) * mean * mean;
            }
            const double scale = 1.0 / std::sqrt(sum);
            std::vector<double> col(s.psi.size());
            for (std::size_t k = 0; k < col.size(); ++k) {
                col[k] = s.psi[k] * scale;
            }
            w.labels.push_back(band.prefix + std::to_string(count));
            w.columns.push_back(std::move(col));
        }
    }
    return w;
}

std::string formatBandTable(const std::vector<BandRow> &rows, const StateColumns &extra) {
    std::string out = bandLabels();
    for (const std::string &label : extra.labels) {
        out += "\t" + label;
    }
    std::vector<double> row(SolverContract::BandColumnCount + extra.columns.size());
    reserveRows(out, rows.size(), row.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::copy(rows[r].begin(), rows[r].end(), row.begin());
        for (std::size_t c = 0; c < extra.columns.size(); ++c) {
            row[SolverContract::BandColumnCount + c] = extra.columns[c][r];
        }
        out += Eol;
        appendRow(out, row.data(), row.size());
    }
    out += Eol;
    return out;
}

std::string formatWaveTable(const WaveTable &w) {
    std::string out;
    for (std::size_t c = 0; c < w.labels.size(); ++c) {
        out += (c ? "\t" : "") + w.labels[c];
    }
    std::vector<double> row(w.columns.size());
    reserveRows(out, w.columns[0].size(), row.size());
    for (std::size_t k = 0; k < w.columns[0].size(); ++k) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            row[c] = w.columns[c][k];
        }
        out += Eol;
        appendRow(out, row.data(), row.size());
    }
    out += Eol;
    return out;
}

SheetDensities sheetDensities(const Device &d, const Solution &s, bool quantumCarriers,
                              std::size_t first, std::size_t last) {
    const QuantumCharge q = subbandCharge(d, s, quantumCarriers);
    SheetDensities sheet;
    for (std::size_t i = first; i <= last; ++i) {
        for (auto [layer, h] : {std::pair{d.leftLayer(i), i > first ? d.halfLeft(i) : 0.0},
                                std::pair{d.rightLayer(i), i < last ? d.halfRight(i) : 0.0}}) {
            if (layer < 0) {
                continue;
            }
            const LocalCharge c = nodeCharge(d, s, quantumCarriers ? &q : nullptr, i, layer);
            sheet.electrons += h * c.n * units::CmPerNm;
            sheet.holes += h * c.p * units::CmPerNm;
            sheet.donors += h * c.ndPlus * units::CmPerNm;
            sheet.acceptors += h * c.naMinus * units::CmPerNm;
        }
    }
    return sheet;
}

namespace {
void statesTable(std::ostringstream &os, const Device &d, const Solution &sol) {
    os << "  state   E - Ef (meV)   E - band edge (meV)   density (cm^-2)   <m>/m0   escape (s)"
          "   [valley]"
       << Eol;
    bool any = false;
    for (const BandInfo &band : Bands) {
        const bool electron = band.electron();
        // Reference: the lowest conduction-band (highest valence-band) edge of
        // this band in the region (strain moves heavy and light holes apart).
        double edge = electron ? Infinity : -Infinity;
        for (std::size_t c = d.regionFirst; c < d.regionLast; ++c) {
            const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer[c])];
            for (std::size_t i : {c, c + 1}) {
                const double here = l.*band.edge - sol.potential[i];
                edge = electron ? std::min(edge, here) : std::max(edge, here);
            }
        }
        int k = 0;
        std::map<std::string, int> perValley;
        for (const Subband &s : sol.states.of(band.band)) {
            if (!s.bound) {
                continue;
            }
            ++k;
            any = true;
            char line[160];
            std::snprintf(line, sizeof line, "  %s%-5d %13.3f %21.3f %17.4E %8.4f", band.prefix, k,
                          s.energy * units::MeVPerEV,
                          (electron ? s.energy - edge : edge - s.energy) * units::MeVPerEV,
                          subbandDensity(s, electron, subbandOccupancy(d, s)), s.mass);
            os << line << escapeColumn(s.escapeTime);
            if (!s.valley.empty()) { // the valley's own numbering beside the common one
                os << "   " << band.prefix << s.valley << '_' << ++perValley[s.valley] << " (x"
                   << s.degeneracy << ')';
            }
            os << Eol;
        }
    }
    if (!any) {
        os << "  (no bound states in the region)" << Eol;
    } else {
        os << EscapeNote << Eol;
    }
    const States &st = sol.states;
    if (st.leftOutTotal() > 0) {
        os << "  Left out by the wave functions' memory limit of " << st.statesPerBandLimit
           << " states per band at this mesh: ";
        for (const BandInfo &band : Bands) {
            os << (&band == &Bands.front() ? "" : ", ") << band.prefix << ' '
               << st.leftOutOf(band.band);
        }
        os << " (a coarser step or a shorter region keeps them)" << Eol;
    }
}

// The listed transitions (transitions.h), strongest first per electron state.
void transitionsTable(std::ostringstream &os, const Device &d, const Solution &sol) {
    const std::vector<double> x(d.x.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                                d.x.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
    std::vector<Transition> listed = listedTransitions(allTransitions(x, sol.states));
    if (listed.empty()) {
        return;
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Transition &a, const Transition &b) {
        return a.electron != b.electron ? a.electron < b.electron : a.overlap > b.overlap;
    });
    os << "Transitions (squared overlap of at least " << ListedOverlap
       << ", and every elN-hhN, elN-lhN):" << Eol;
    os << "  pair          energy (eV)   wavelength (nm)   squared overlap" << Eol;
    for (const Transition &t : listed) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-12s %12.4f %17.1f %17.4f", t.label().c_str(),
                      t.energy, photonWavelength(t.energy), t.overlap);
        os << line << Eol;
    }
}

// Sheet densities of the whole structure.
void sheetReport(std::ostringstream &os, const Device &d, const Solution &s, bool quantum) {
    const BandRow surface = bandTable(d, s, quantum).front();
    const SheetDensities sheet = sheetDensities(d, s, quantum, 0, d.nodes() - 1);
    char line[200];
    std::snprintf(line, sizeof line,
                  "Sheet densities (cm^-2): electrons %.4E, holes %.4E, ionised donors %.4E, "
                  "ionised acceptors %.4E",
                  sheet.electrons, sheet.holes, sheet.donors, sheet.acceptors);
    os << line << Eol;
    std::snprintf(line, sizeof line,
                  "Surface: Ec - Ef = %.4f eV, Ev - Ef = %.4f eV, field %.4E V/cm; "
                  "potential drop to the substrate %.4f V",
                  surface[column(BandColumn::Ec)], surface[column(BandColumn::Ev)],
                  surface[column(BandColumn::Field)], s.potential.back() - s.potential.front());
    os << line << Eol;
}

// Ionisation energy of a layer's dopants as the report shows it [meV]: 0 when
// they are all ionised or absent.
double ionisationMeV(double doping, bool full, double energyEV) {
    return doping > 0 && !full ? energyEV * units::MeVPerEV : 0.0;
}

// Strained and polarized layers, one line each; nothing for a matched stack.
void strainReport(std::ostringstream &os, const Script &sc, const Device &d) {
    char line[300];
    bool any = false;
    for (std::size_t k = 0; k < d.strain.size(); ++k) {
        const Strain &st = d.strain[k];
        if (st.exx == 0 && st.polarization == 0) {
            continue;
        }
        if (!any) {
            std::snprintf(line, sizeof line,
                          "Strain: pseudomorphic to a = %.5f Angstrom (%s); band-edge shifts and "
                          "polarization along [0001]:",
                          sc.lattice, sc.latticeName.c_str());
            os << line << Eol;
            any = true;
        }
        std::snprintf(line, sizeof line,
                      "  layer %zu: exx %+.4f %%, ezz %+.4f %%, dEc %+.1f meV, dEhh %+.1f meV, "
                      "dElh %+.1f meV, P %+.5f C/m^2 (piezoelectric %+.5f)",
                      k + 1, 100 * st.exx, 100 * st.ezz, st.dEc * units::MeVPerEV,
                      st.dEhh * units::MeVPerEV, st.dElh * units::MeVPerEV, st.polarization,
                      st.piezo);
        os << line << Eol;
    }
}

void header(std::ostringstream &os, const std::string &scriptName, const Script &sc,
            const Device &d) {
    char line[300];
    os << "1dpoi - Orvalis one-dimensional Poisson-Schroedinger solver" << Eol;
    os << "Script: " << scriptName << SolverContract::Suffix::ScriptCopy << Eol;
    std::snprintf(line, sizeof line, "Temperature: %.2f K (kT = %.3f meV)", sc.temperature,
                  d.kT * units::MeVPerEV);
    os << line << Eol;
    if (sc.surface == SurfaceContact::Schottky) {
        std::snprintf(line, sizeof line, "Surface: Schottky barrier %.4f eV, bias %.4f V",
                      sc.barrier, sc.bias);
    } else {
        std::snprintf(line, sizeof line, "Surface: ohmic, bias %.4f V", sc.bias);
    }
    os << line << Eol;
    os << "Substrate: "
       << (sc.substrate == SubstrateContact::Ohmic ? "ohmic (neutral)" : "zero field") << Eol;
    std::snprintf(line, sizeof line,
                  "Quasi-Fermi levels: electrons %.4f eV, holes %.4f eV (at the surface)", d.efn,
                  d.efp);
    os << line << Eol;
    os << "  electrons follow the " << d.electronReason << Eol;
    os << "  holes follow the " << d.holeReason << Eol;
    if (const std::string note = forwardBiasNote(d); !note.empty()) {
        os << note << Eol;
    }
    os << "Ionisation: "
       << (sc.fullIonisation ? "full (every dopant ionised)"
                             : "incomplete below the Mott density, full above it")
       << Eol << Eol;
    os << "Layers from the surface:" << Eol;
    os << "   #  from (nm)    to (nm)  material          Nd (cm^-3)  Na (cm^-3)  Eg (eV)  "
          "Ec0 (eV)  Ev0 (eV)    eps      me     mhh     mlh  Ed (meV)  Ea (meV)"
       << Eol;
    double from = 0;
    for (std::size_t k = 0; k < sc.layers.size(); ++k) {
        const LayerSpec &l = sc.layers[k];
        const Material &m = l.material;
        std::snprintf(line, sizeof line,
                      "  %2zu %10.3f %10.3f  %-16s %11.3E %11.3E %8.4f %9.4f %9.4f %6.2f %7.4f "
                      "%7.4f %7.4f %9.2f %9.2f",
                      k + 1, from, from + l.thickness, m.name.c_str(), l.nd, l.na, m.eg,
                      m.vbo + m.eg, m.vbo, m.eps, m.me, m.mhh, m.mlh,
                      ionisationMeV(l.nd, d.layers[k].donorsFull, d.layers[k].ed),
                      ionisationMeV(l.na, d.layers[k].acceptorsFull, d.layers[k].ea));
        os << line << Eol;
        from += l.thickness;
    }
    os << "  (Ed, Ea: ionisation energies at the layer's doping, 0 when fully ionised)" << Eol;
    strainReport(os, sc, d);
    for (const SheetCharge &sh : d.sheets) {
        std::snprintf(line, sizeof line, "Sheet charge at %.3f nm: %+.4E cm^-2", sh.x, sh.charge);
        os << line << Eol;
    }
    std::snprintf(line, sizeof line, "Mesh: %zu points, step %.4g nm", d.nodes(), sc.meshStep);
    os << line;
    if (sc.hasRegion) {
        std::snprintf(line, sizeof line, "; Schroedinger region %.4g to %.4g nm, step %.4g nm",
                      sc.regionFrom, sc.regionTo, sc.regionStep);
        os << line;
    }
    os << Eol << Eol;
}
} // namespace

std::string statusReport(const std::string &scriptName, const Script &sc, const Result &r,
                         double seconds) {
    std::ostringstream os = stream();
    const Device &d = r.device;
    header(os, scriptName, sc, d);
    os << "Semiclassical Poisson solution: converged after " << r.classical.newtonIterations
       << " Newton iterations" << Eol;
    sheetReport(os, d, r.classical, false);
    os << breakdownReport(d, r.quantized ? r.quantum : r.classical, sc.layers);
    if (sc.hasRegion) {
        os << Eol << "Bound states of the semiclassical potential:" << Eol;
        statesTable(os, d, r.classical);
        transitionsTable(os, d, r.classical);
        os << opticsReport(opticsOf(d, r.classical.states, {}, false));
    }
    if (r.quantized) {
        os << Eol << "Self-consistent quantized states: converged after " << r.history.size()
           << " steps; see " << scriptName << SolverContract::Suffix::StatesStatus << Eol;
    }
    char line[100];
    std::snprintf(line, sizeof line, "Run time: %.3f s", seconds);
    os << Eol << line << Eol;
    return os.str();
}

std::string statesReport(const Result &r, double seconds) {
    std::ostringstream os = stream();
    const Device &d = r.device;
    char line[200];
    std::snprintf(line, sizeof line,
                  "Self-consistent Schroedinger-Poisson solution, region %.4g to %.4g nm",
                  d.x[d.regionFirst], d.x[d.regionLast]);
    os << line << Eol << "Quantum charge (subbands) inside the region, classical charge outside."
       << Eol << Eol;
    os << "Iteration history:" << Eol
       << "  step   max change (V)   Newton   electrons (cm^-2)   holes (cm^-2)" << Eol;
    for (const IterationRecord &h : r.history) {
        std::snprintf(line, sizeof line, "  %4d %16.4E %8d %19.4E %15.4E", h.iteration, h.maxChange,
                      h.newtonIterations, h.sheetElectrons, h.sheetHoles);
        os << line << Eol;
    }
    os << "Converged after " << r.history.size() << " steps." << Eol << Eol;
    os << "States of the self-consistent potential:" << Eol;
    statesTable(os, d, r.quantum);
    transitionsTable(os, d, r.quantum);
    os << opticsReport(opticsOf(d, r.quantum.states, {}, false));
    os << Eol;
    sheetReport(os, d, r.quantum, true);
    std::snprintf(line, sizeof line, "Run time: %.3f s", seconds);
    os << Eol << line << Eol;
    return os.str();
}

} // namespace orvalis::solver
