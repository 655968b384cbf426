#include "summary.h"

#include "contract/solver_contract.h"
#include "fixed_format.h"
#include "report.h"
#include "transitions.h"
#include "units.h"

#include <array>
#include <map>
#include <utility>

namespace orvalis::solver {

namespace {
class SummaryText {
public:
    SummaryText() : text_(SolverContract::SummaryFile::Labels) {}
    void add(const std::string &name, double value, const char *unit) {
        char buf[ScientificChars];
        line(name, std::string(buf, formatScientific(buf, value)), unit);
    }
    void addCount(const std::string &name, std::size_t value) {
        line(name, std::to_string(value), SolverContract::SummaryFile::Dimensionless);
    }
    std::string text() const { return text_ + "\r\n"; }

private:
    void line(const std::string &name, const std::string &value, const char *unit) {
        text_ += "\r\n" + name + '\t' + value + '\t' + unit;
    }
    std::string text_;
};

std::vector<double> boundEnergies(const std::vector<Subband> &band) {
    std::vector<double> energies;
    for (const Subband &s : band) {
        if (s.bound) {
            energies.push_back(s.energy);
        }
    }
    return energies;
}

// The bound states' energies: electrons first, then each valley on its own,
// then the hole bands.
void addStates(SummaryText &out, const States &st) {
    std::array<std::vector<double>, BandCount> levels;
    for (const BandInfo &band : Bands) {
        levels[bandIndex(band.band)] = boundEnergies(st.of(band.band));
    }
    auto addLevels = [&](const BandInfo &band) {
        const std::vector<double> &e = levels[bandIndex(band.band)];
        for (std::size_t k = 0; k < e.size(); ++k) {
            out.add(band.prefix + std::to_string(k + 1), e[k], "eV");
        }
    };
    const BandInfo &elInfo = bandInfo(Band::Electron);
    const std::vector<Subband> &electrons = st.of(Band::Electron);
    addLevels(elInfo);
    std::map<std::string, int> perValley;
    for (const Subband &b : electrons) {
        if (b.bound && !b.valley.empty()) {
            perValley.emplace(b.valley, 0);
        }
    }
    for (auto &[valley, count] : perValley) {
        for (const Subband &b : electrons) {
            if (b.bound && b.valley == valley) {
                out.add(elInfo.prefix + valley + '_' + std::to_string(++count), b.energy, "eV");
            }
        }
    }
    for (const BandInfo &band : Bands) {
        if (!band.electron()) {
            addLevels(band);
        }
    }
}

// Transitions with their squared overlaps: those between states of the same
// number (the ones a symmetric well allows) and every other pair with a real
// overlap, which a tilted or asymmetric well also allows.
void addTransitions(SummaryText &out, const Device &d, const States &st) {
    const std::vector<double> x(d.x.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                                d.x.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
    const std::vector<Transition> listed = listedTransitions(allTransitions(x, st));
    for (Band hole : {Band::HeavyHole, Band::LightHole}) {
        for (const Transition &t : listed) {
            if (t.hole == hole) {
                out.add(t.label(), t.energy, "eV");
                out.add(t.label() + "_overlap", t.overlap,
                        SolverContract::SummaryFile::Dimensionless);
            }
        }
    }
}
// The optical figures of the run's spectra (optics.h).
void addOptics(SummaryText &out, const Optics &o, const OpticsFigures &f) {
    const char *one = SolverContract::SummaryFile::Dimensionless;
    for (const IntersubbandPair &p : o.intersubband) {
        if (p.oscillator >= ListedOscillator) {
            out.add(p.label() + "_dipole", p.dipole, "nm");
            out.add(p.label() + "_f", p.oscillator, one);
        }
    }
    out.add("linewidth", o.broadening.fullWidth * units::MeVPerEV, "meV");
    out.addCount("optics_pairs_left_out", o.withoutParameters);
    if (!f.interband) {
        return;
    }
    const char *names[2] = {"gain_TE_peak", "gain_TM_peak"};
    for (int p = 0; p < 2; ++p) {
        out.add(names[p], f.gainPeak[p], "cm-1");
        out.add(std::string(names[p]) + "_energy", f.gainPeakEnergy[p], "eV");
        out.add(std::string(names[p]) + "_wavelength", photonWavelength(f.gainPeakEnergy[p]), "nm");
    }
    if (f.strong) {
        out.add("lowest_strong_transition", f.strongEnergy, "eV");
        out.add("absorption_TE_at_lowest_strong", f.strongAbsorption[0], "cm-1");
        out.add("absorption_TM_at_lowest_strong", f.strongAbsorption[1], "cm-1");
    }
    out.add("spontaneous_emission", f.spontaneousTotal, "s-1 cm-3");
}
} // namespace

std::string formatSummary(const Result &r, const Optics *optics, const OpticsFigures *figures) {
    const Device &d = r.device;
    const Solution &s = r.quantized ? r.quantum : r.classical;
    SummaryText out;
    out.add("temperature", d.temperature, "K");
    out.add("Ef", 0.0, "eV");
    out.add("Efn", d.efn, "eV");
    out.add("Efp", d.efp, "eV");

    addStates(out, s.states);
    if (d.hasRegion) {
        addTransitions(out, d, s.states);
    }
    if (optics && figures) {
        addOptics(out, *optics, *figures);
    }

    const SheetDensities all = sheetDensities(d, s, r.quantized, 0, d.nodes() - 1);
    out.add("electrons", all.electrons, "cm-2");
    out.add("holes", all.holes, "cm-2");
    if (d.hasRegion) {
        const SheetDensities region =
            sheetDensities(d, s, r.quantized, d.regionFirst, d.regionLast);
        out.add("electrons_region", region.electrons, "cm-2");
        out.add("holes_region", region.holes, "cm-2");
    }
    out.addCount("newton_iterations", static_cast<std::size_t>(r.classical.newtonIterations));
    out.addCount("sp_iterations", r.history.size());
    // A run that did not converge writes no summary at all.
    out.addCount("converged", 1);
    return out.text();
}

} // namespace orvalis::solver
