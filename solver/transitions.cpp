#include "transitions.h"

#include <cmath>
#include <limits>

namespace orvalis::solver {

namespace {
// h c [eV nm] (CODATA 2018, exact in SI).
constexpr double PlanckTimesC = 1239.841984;

double intervalNorm(const std::vector<double> &x, const std::vector<double> &a) {
    double sum = 0;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        const double mean = 0.5 * (a[k] + a[k + 1]);
        sum += (x[k + 1] - x[k]) * mean * mean;
    }
    return sum;
}
} // namespace

std::vector<const Subband *> boundStates(const std::vector<Subband> &band) {
    std::vector<const Subband *> out;
    for (const Subband &s : band) {
        if (s.bound) {
            out.push_back(&s);
        }
    }
    return out;
}

std::string Transition::label() const {
    return std::string(bandInfo(Band::Electron).prefix) + std::to_string(electron) + '-' +
           bandInfo(hole).prefix + std::to_string(holeState);
}

double squaredOverlap(const std::vector<double> &x, const std::vector<double> &a,
                      const std::vector<double> &b) {
    const double na = intervalNorm(x, a), nb = intervalNorm(x, b);
    if (!(na > 0) || !(nb > 0)) {
        return 0;
    }
    double sum = 0;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        sum += (x[k + 1] - x[k]) * 0.5 * (a[k] + a[k + 1]) * 0.5 * (b[k] + b[k + 1]);
    }
    return sum * sum / (na * nb);
}

std::vector<Transition> allTransitions(const std::vector<double> &x, const States &st) {
    std::vector<Transition> out;
    const std::vector<const Subband *> electrons = boundStates(st.of(Band::Electron));
    for (std::size_t e = 0; e < electrons.size(); ++e) {
        for (Band hole : {Band::HeavyHole, Band::LightHole}) {
            const std::vector<const Subband *> holes = boundStates(st.of(hole));
            for (std::size_t h = 0; h < holes.size(); ++h) {
                Transition t;
                t.hole = hole;
                t.electron = e + 1;
                t.holeState = h + 1;
                t.energy = electrons[e]->energy - holes[h]->energy;
                t.overlap = squaredOverlap(x, electrons[e]->psi, holes[h]->psi);
                out.push_back(t);
            }
        }
    }
    return out;
}

std::vector<Transition> listedTransitions(const std::vector<Transition> &all) {
    std::vector<Transition> out;
    for (const Transition &t : all) {
        if (t.sameIndex() || t.overlap >= ListedOverlap) {
            out.push_back(t);
        }
    }
    return out;
}

double photonWavelength(double energyEV) {
    return energyEV > 0 ? PlanckTimesC / energyEV : std::numeric_limits<double>::infinity();
}

} // namespace orvalis::solver
