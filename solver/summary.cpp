#include "summary.h"

#include "contract/solver_contract.h"
#include "fixed_format.h"
#include "report.h"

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
} // namespace

std::string formatSummary(const Result &r) {
    const Device &d = r.device;
    const Solution &s = r.quantized ? r.quantum : r.classical;
    SummaryText out;
    out.add("temperature", d.temperature, "K");
    out.add("Ef", 0.0, "eV");
    out.add("Efn", d.efn, "eV");
    out.add("Efp", d.efp, "eV");

    namespace Prefix = SolverContract::WavePrefix;
    const std::vector<double> el = boundEnergies(s.states.el);
    const std::pair<const char *, std::vector<double>> holes[] = {
        {Prefix::HeavyHole, boundEnergies(s.states.hh)},
        {Prefix::LightHole, boundEnergies(s.states.lh)}};
    for (std::size_t k = 0; k < el.size(); ++k) {
        out.add(Prefix::Electron + std::to_string(k + 1), el[k], "eV");
    }
    // Valley states beside the common list, valley by valley, each numbered on its own.
    std::map<std::string, int> perValley;
    for (const Subband &b : s.states.el) {
        if (b.bound && !b.valley.empty()) {
            perValley.emplace(b.valley, 0);
        }
    }
    for (auto &[valley, count] : perValley) {
        for (const Subband &b : s.states.el) {
            if (b.bound && b.valley == valley) {
                out.add(Prefix::Electron + valley + '_' + std::to_string(++count), b.energy, "eV");
            }
        }
    }
    for (const auto &[prefix, energies] : holes) {
        for (std::size_t k = 0; k < energies.size(); ++k) {
            out.add(prefix + std::to_string(k + 1), energies[k], "eV");
        }
    }
    // Transitions between states of the same number, the ones a symmetric
    // well allows.
    for (const auto &[prefix, energies] : holes) {
        for (std::size_t k = 0; k < energies.size() && k < el.size(); ++k) {
            out.add(Prefix::Electron + std::to_string(k + 1) + '-' + prefix + std::to_string(k + 1),
                    el[k] - energies[k], "eV");
        }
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
