#include "fermi.h"
#include "physical_constants.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvalis::solver;

namespace {
// Sommerfeld expansion to eta^-4; the next term is 2e-10 relative at eta = 60.
double sommerfeld(double eta) {
    const double pi = phys::Pi;
    const double c = 4.0 / (3.0 * std::sqrt(pi));
    return c * std::pow(eta, 1.5) *
           (1 + pi * pi / 8 / (eta * eta) + 7 * std::pow(pi, 4) / 640 / std::pow(eta, 4));
}
} // namespace

TEST(FermiHalf, KnownValues) {
    // F_{1/2}(0) = (1 - 2^{-1/2}) zeta(3/2), F_{-1/2}(0) = (1 - 2^{1/2}) zeta(1/2).
    double f, d;
    fermiHalfAndDerivative(0.0, f, d);
    EXPECT_NEAR(f, 0.7651470246254079, 1e-9);
    EXPECT_NEAR(d, 0.6048986434216303, 1e-9);
    // Non-degenerate limit: e^eta (1 - e^eta / 2^{3/2}).
    for (double eta : {-35.0, -19.0, -8.0}) {
        const double e = std::exp(eta);
        EXPECT_NEAR(fermiHalf(eta) / (e * (1 - e / std::sqrt(8.0) + e * e / std::sqrt(27.0))), 1.0,
                    1e-9)
            << eta;
    }
    // Degenerate limit.
    for (double eta : {60.0, 150.0}) {
        EXPECT_NEAR(fermiHalf(eta) / sommerfeld(eta), 1.0, 1e-9) << eta;
    }
}

TEST(FermiHalf, DerivativeMatchesValuesAndIsContinuous) {
    for (double eta : {-25.0, -19.5, -3.3, 0.01, 2.5, 17.0, 99.5, 120.0}) {
        double f, d;
        fermiHalfAndDerivative(eta, f, d);
        const double h = 1e-4;
        const double numeric = (fermiHalf(eta + h) - fermiHalf(eta - h)) / (2 * h);
        EXPECT_NEAR(d / numeric, 1.0, 1e-6) << eta;
        EXPECT_GT(f, 0.0);
    }
    // No jump where the table meets the series on either side.
    for (double edge : {-20.0, 100.0}) {
        EXPECT_NEAR(fermiHalf(edge - 1e-12) / fermiHalf(edge + 1e-12), 1.0, 1e-9) << edge;
    }
}

TEST(FermiHalf, TwoDimensionalHelpersDoNotOverflow) {
    EXPECT_DOUBLE_EQ(logOnePlusExp(800.0), 800.0);
    EXPECT_NEAR(logOnePlusExp(-800.0), 0.0, 1e-300);
    EXPECT_NEAR(logOnePlusExp(0.0), std::log(2.0), 1e-15);
    EXPECT_DOUBLE_EQ(logistic(800.0), 1.0);
    EXPECT_DOUBLE_EQ(logistic(-800.0), 0.0);
    EXPECT_DOUBLE_EQ(logistic(0.0), 0.5);
}
