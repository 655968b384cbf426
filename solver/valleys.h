#pragma once
// Conduction valleys of a (001) layer for the quantized states. A Gamma
// material has one isotropic valley of mass me. Si's six X (Delta) valleys
// split into two kinds: D2, the two with the longitudinal mass ml along z
// (in-plane mass mt), and D4, the four with mt along z (in-plane
// sqrt(ml mt)). Ge's L valleys (eight half-valleys, four whole ones, all
// tilted alike against [001]) have the quantization mass 1/w_zz = 3 ml mt /
// (2 ml + mt) and the in-plane mass sqrt(mt (2 ml + mt) / 3) (F. Stern and
// W. E. Howard, Phys. Rev. 163, 816 (1967)). The classical density keeps the
// material's density-of-states mass (mdos_e, else me). Nothing here throws.

#include "materials.h"

#include <string>
#include <vector>

namespace orvalis::solver {

struct Valley {
    std::string name;      ///< "" for Gamma, else "D2", "D4" or "L"
    double mz = 0;         ///< quantization mass along the growth direction [m0]
    double md = 0;         ///< in-plane density-of-states mass [m0]
    double degeneracy = 1; ///< equivalent valleys of this kind
};

/// The valleys of material m, the lowest conduction band's.
std::vector<Valley> conductionValleys(const Material &m);

/// The valley of `name` in valleys, or the first one (Gamma, or a layer of
/// another band structure that the state meets as a barrier).
const Valley &valleyNamed(const std::vector<Valley> &valleys, const std::string &name);

} // namespace orvalis::solver
