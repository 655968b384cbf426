#include "valleys.h"

#include <cmath>

namespace orvalis::solver {

std::vector<Valley> conductionValleys(const Material &m) {
    if (m.valleys == 'X') {
        return {{"D2", m.ml, m.mt, 2}, {"D4", m.mt, std::sqrt(m.ml * m.mt), 4}};
    }
    if (m.valleys == 'L') {
        return {
            {"L", 3 * m.ml * m.mt / (2 * m.ml + m.mt), std::sqrt(m.mt * (2 * m.ml + m.mt) / 3), 4}};
    }
    return {{"", m.me, m.me, 1}};
}

const Valley &valleyNamed(const std::vector<Valley> &valleys, const std::string &name) {
    for (const Valley &v : valleys) {
        if (v.name == name) {
            return v;
        }
    }
    return valleys.front();
}

} // namespace orvalis::solver
