// Transitions against the analytic overlaps of a hard-walled box, where
// electron and hole envelopes are the same sines whatever the masses.
#include "transitions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvalis::solver;

namespace {
States boxStates(std::size_t count) {
    std::vector<double> x, v;
    for (int i = 0; i <= 400; ++i) { // a 20 nm box at 0.05 nm
        x.push_back(0.05 * i);
        v.push_back(0.0);
    }
    auto solve = [&](double mass) {
        std::vector<Subband> s =
            solveTridiagonal(x, std::vector<double>(x.size() - 1, mass), v, 10.0, count);
        for (Subband &b : s) {
            b.bound = true;
        }
        return s;
    };
    States st;
    st.of(Band::Electron) = solve(0.067);
    st.of(Band::HeavyHole) = solve(0.5);
    st.of(Band::LightHole) = solve(0.08);
    for (Band hole : {Band::HeavyHole, Band::LightHole}) { // holes lie below Ev
        for (Subband &b : st.of(hole)) {
            b.energy = -1.5 - b.energy;
        }
    }
    return st;
}

std::vector<double> boxNodes() {
    std::vector<double> x;
    for (int i = 0; i <= 400; ++i) {
        x.push_back(0.05 * i);
    }
    return x;
}
} // namespace

// In a box, sin(n pi x / L) and sin(m pi x / L) overlap by delta_nm: the
// same-index pairs are 1 and all others 0, to 1e-6 (the rule's O(dx^2)).
TEST(Transitions, BoxOverlapsAreTheKroneckerDelta) {
    const States st = boxStates(3);
    const std::vector<Transition> all = allTransitions(boxNodes(), st);
    ASSERT_EQ(all.size(), 3u * (3 + 3));
    for (const Transition &t : all) {
        EXPECT_NEAR(t.overlap, t.sameIndex() ? 1.0 : 0.0, 1e-6) << t.label();
        const Subband &e = st.of(Band::Electron)[t.electron - 1];
        const Subband &h = st.of(t.hole)[t.holeState - 1];
        EXPECT_DOUBLE_EQ(t.energy, e.energy - h.energy) << t.label();
    }
    // Only the same-index pairs pass the listing threshold here.
    const std::vector<Transition> listed = listedTransitions(all);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed.front().label(), "el1-hh1");
    EXPECT_EQ(listed.back().label(), "el3-lh3");
}

// A state that is not bound takes no number; a function with no weight has
// no overlap rather than a NaN.
TEST(Transitions, UnboundStatesAndEmptyFunctions) {
    States st = boxStates(2);
    st.of(Band::HeavyHole)[0].bound = false;
    const std::vector<Transition> all = allTransitions(boxNodes(), st);
    ASSERT_EQ(all.size(), 2u * (1 + 2));
    EXPECT_EQ(all[0].label(), "el1-hh1");
    EXPECT_NEAR(all[0].overlap, 0.0, 1e-6); // el1 with what was hh2
    const std::vector<double> x = boxNodes(), zero(x.size(), 0.0);
    EXPECT_EQ(squaredOverlap(x, zero, st.of(Band::Electron)[0].psi), 0.0);
}

// lambda = h c / E: 1.2398 eV is 1000 nm to 1e-4 nm.
TEST(Transitions, PhotonWavelength) {
    EXPECT_NEAR(photonWavelength(1.239841984), 1000.0, 1e-4);
    EXPECT_TRUE(std::isinf(photonWavelength(0.0)));
}
