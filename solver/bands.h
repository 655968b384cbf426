#pragma once
// The bands the quantized states live in, one table: a loop over Bands
// visits electrons, heavy holes and light holes in the order of every table
// and report. A new band (or a band's new property) is one entry here.

#include "contract/solver_contract.h"
#include "device.h"

#include <array>
#include <cstddef>

namespace orvalis::solver {

enum class Band { Electron, HeavyHole, LightHole };

struct BandInfo {
    Band band;
    const char *prefix;  ///< wave and summary labels: prefix + number ("el1", "hh2")
    double sign;         ///< charge of the carrier [q]: -1 electrons, +1 holes
    double Layer::*edge; ///< band edge at zero potential (electrons Ec, holes their Ev)
    /// Growth-direction mass of the band [m0]; electrons take their valley's
    /// (valleys.h) in the Schroedinger region, me elsewhere.
    double Layer::*mass;
    bool electron() const { return sign < 0; }
};

inline constexpr std::size_t BandCount = 3;

inline constexpr std::array<BandInfo, BandCount> Bands = {{
    {Band::Electron, SolverContract::WavePrefix::Electron, -1, &Layer::ec0, &Layer::me},
    {Band::HeavyHole, SolverContract::WavePrefix::HeavyHole, +1, &Layer::evHH0, &Layer::mhh},
    {Band::LightHole, SolverContract::WavePrefix::LightHole, +1, &Layer::evLH0, &Layer::mlh},
}};

constexpr std::size_t bandIndex(Band b) {
    return static_cast<std::size_t>(b);
}
constexpr const BandInfo &bandInfo(Band b) {
    return Bands[bandIndex(b)];
}

} // namespace orvalis::solver
