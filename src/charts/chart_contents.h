#pragma once
// What a chart can show, in one table: each content's buttons (name,
// captions, place in its group, tab position), the solver table it reads,
// the name its log-axis choice is kept under, its y title and the columns
// shown by default. The content panel, ChartSide and the tests read it; a
// new content is one row here (and a button the layout gives room for).
//
// No Qt: constants only.

#include "contract/solver_contract.h"

#include <array>
#include <cstddef>
#include <iterator>

/// What a chart shows, one per content button, in the table's order.
enum class ChartContent { Bands, BandsSt, Carriers, Field, Wave, WaveSt };

struct ChartContentInfo {
    ChartContent content;
    const char *nameSuffix; ///< the button is "RadioButtonCh" + chart number + this
    const char *caption[2]; ///< the button's caption on chart 1 and on chart 2
    /// The button's place in the group's client area [px]; height 24.
    int left, top, width[2];
    int tabIndex;        ///< within the group
    const char *toolTip; ///< after "Chart N: "
    const char *key;     ///< the chart keeps its log-axis choice under this name
    const char *suffix;  ///< of the solver table it reads (SolverContract::Suffix)
    /// Should several buttons be checked (they exclude each other), the
    /// table of the checked one with the highest precedence is read.
    int filePrecedence;
    const char *quantity; ///< y title; the unit of the default columns follows it
    bool wave;            ///< wave functions: "plot WF^2" squares, the first is shown
    /// Band-table columns shown after a load (a wave content shows its first
    /// series instead).
    std::array<SolverContract::BandColumn, 3> defaults;
    std::size_t defaultCount;
};

namespace chart_contents_detail {
using SolverContract::BandColumn;
namespace Suffix = SolverContract::Suffix;
constexpr std::array<BandColumn, 3> BandDefaults = {BandColumn::Ec, BandColumn::Ev, BandColumn::Ef};
constexpr std::array<BandColumn, 3> CarrierDefaults = {BandColumn::N, BandColumn::P,
                                                       BandColumn::NetDoping};
constexpr std::array<BandColumn, 3> FieldDefaults = {BandColumn::Field};
constexpr std::array<BandColumn, 3> None = {};
} // namespace chart_contents_detail

// One row a content, read across.
// clang-format off
inline constexpr ChartContentInfo ChartContents[] = {
    // content, name, captions on chart 1 and 2, left, top, widths, tab,
    // tooltip, key, suffix, precedence, quantity, wave, defaults, count
    {ChartContent::Bands, "Bands", {"Bands", "Bands"}, 3, 3, {64, 64}, 0,
     "Band edges and Fermi level", "Bands",
     chart_contents_detail::Suffix::Out, 1, "Energy", false,
     chart_contents_detail::BandDefaults, 3},
    {ChartContent::BandsSt, "BandsSt", {"Bands.st", "Bands.st"}, 3, 23, {78, 78}, 5,
     "Band edges of the quantized-states run", "Bands.st",
     chart_contents_detail::Suffix::StatesOut, 2, "Energy", false,
     chart_contents_detail::BandDefaults, 3},
    {ChartContent::Carriers, "Carriers", {"Carriers", "Carriers"}, 3, 43, {74, 74}, 1,
     "Carrier and doping densities", "Carriers",
     chart_contents_detail::Suffix::Out, 1, "Density", false,
     chart_contents_detail::CarrierDefaults, 3},
    {ChartContent::Field, "Field", {"Field", "Field"}, 3, 63, {56, 56}, 4,
     "Electric field", "Field",
     chart_contents_detail::Suffix::Out, 1, "Electric field", false,
     chart_contents_detail::FieldDefaults, 1},
    {ChartContent::Wave, "Wave", {"WaveF", "WaveF"}, 3, 83, {68, 68}, 2,
     "Wave functions", "WaveF",
     chart_contents_detail::Suffix::Wave, 3, "Wave function", true,
     chart_contents_detail::None, 0},
    // The two charts caption their last button differently.
    {ChartContent::WaveSt, "WaveSt", {"WaveF.st", "Wave.st"}, 2, 103, {82, 75}, 3,
     "Wave functions of the quantized states", "WaveF.st",
     chart_contents_detail::Suffix::StatesWave, 4, "Wave function", true,
     chart_contents_detail::None, 0},
};
// clang-format on

inline constexpr std::size_t ChartContentCount = std::size(ChartContents);

/// The row of one content.
constexpr const ChartContentInfo &contentInfo(ChartContent content) {
    return ChartContents[static_cast<std::size_t>(content)];
}

// The enum indexes the table.
constexpr bool contentsInEnumOrder() {
    for (std::size_t i = 0; i < ChartContentCount; ++i) {
        if (static_cast<std::size_t>(ChartContents[i].content) != i) {
            return false;
        }
    }
    return true;
}
static_assert(contentsInEnumOrder(), "ChartContents must list the contents in enum order");

// Each tab position within the group is taken once.
constexpr bool tabIndicesArePositions() {
    for (std::size_t tab = 0; tab < ChartContentCount; ++tab) {
        std::size_t holders = 0;
        for (const ChartContentInfo &row : ChartContents) {
            holders += static_cast<std::size_t>(row.tabIndex) == tab ? 1 : 0;
        }
        if (holders != 1) {
            return false;
        }
    }
    return true;
}
static_assert(tabIndicesArePositions(), "ChartContents' tab indices must be 0 .. count - 1");
