#include "overlap/orvalis_wfoverlap.h"

#include <cstddef>

TWF_Overlap WF_Overlap;

namespace {
std::vector<TXYvalue> copyPoints(const TWFSeries &series) {
    std::vector<TXYvalue> points;
    const int count = series.Count();
    if (count > 0) {
        points.reserve(static_cast<std::size_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        points.push_back(TXYvalue{series.XValue(i), series.YValue(i)});
    }
    return points;
}
} // namespace

double TWF_Overlap::CalcWF_Overlap(const TWFSeries &WFeSer, const TWFSeries &WFhSer) {
    const std::vector<TXYvalue> WFe = copyPoints(WFeSer);
    const std::vector<TXYvalue> WFh = copyPoints(WFhSer);
    double Inte = 0;
    if (WFe.size() == WFh.size()) {
        // Means of the two functions first, multiplied afterwards; the
        // product is formed left to right and added in interval order, so
        // results are reproducible to the last bit.
        for (std::size_t i = 0; i + 1 < WFe.size(); ++i) {
            const double dx = WFe[i + 1].X - WFe[i].X;
            const double ye = (WFe[i].Y + WFe[i + 1].Y) * 0.5;
            const double yh = (WFh[i].Y + WFh[i + 1].Y) * 0.5;
            Inte = (dx * ye * yh) + Inte;
        }
    }
    return Inte;
}
