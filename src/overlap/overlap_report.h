#pragma once
// The text of the overlap report: which series titles are electrons and
// holes, the number text of a value, and the report lines. No Qt; titles and
// lines are UTF-8.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// One selected series: its title and its position in its series list.
struct TTitleItem {
    std::string Title;
    std::int32_t Num;
};

extern const char *const NoWaveFunctionsLine;    ///< "!! No Wave Funtions"
extern const char *const NoElectronFunctionLine; ///< "!! No electron wave function"
extern const char *const NoHoleFunctionLine;     ///< "!! No hole wave function"

/// The first two characters are exactly "el" (case-sensitive).
bool IsElectronTitle(const std::string &title);
/// The first two characters are exactly "hh" or "lh" (case-sensitive).
bool IsHoleTitle(const std::string &title);

/// Scientific notation, 8 significant digits, "E", exponent sign always and
/// at least two exponent digits: 1.2345679E-01, -2.5000000E-01,
/// 2.5000000E-123. NaN gives "Nan", infinities "+Inf" / "-Inf". The decimal
/// separator is always a point, whatever the locale.
std::string OverlapValueText(double v);

/// Overlap of one electron item with one hole item (the plain integral).
using OverlapOfPair = std::function<double(const TTitleItem &e, const TTitleItem &h)>;

/// The report lines after the series selection: the missing-list lines when
/// either list is empty, otherwise for each electron its header line and a
/// line for each hole whose value (squared when Mode is 2) is not 0.
/// overlap is called once per pair, electrons outer, holes inner.
std::vector<std::string> OverlapReportLines(const std::vector<TTitleItem> &WFeItems,
                                            const std::vector<TTitleItem> &WFhItems,
                                            std::int32_t Mode, const OverlapOfPair &overlap);
