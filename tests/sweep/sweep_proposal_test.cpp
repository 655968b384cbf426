// From a selection in the script to a sweep proposal.
#include "sweep/sweep_proposal.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char *script;
    const char *selected;     // its first occurrence is selected
    const char *templateText; // nullptr: no proposal
    const char *name;
    const char *values;
    const char *unit;
};
} // namespace

// The placeholder is named for what the number is in its statement.
TEST(SweepProposal, SelectedNumberBecomesANamedPlaceholderWithARangeAroundIt) {
    const Case cases[] = {
        {"layer GaAs   10\n", "10", "layer GaAs   {W}\n", "W", "5:20:1", "nm"},
        {"layer GaAs   10\n", " 10\n", "layer GaAs   {W}\n", "W", "5:20:1", "nm"},
        {"temperature 300\n", "300", "temperature {T}\n", "T", "140:600:20", "K"},
        {"bias 0\n", "0", "bias {bias}\n", "bias", "-1:1:0.1", "V"},
        {"layer AlGaAs 50 x 0.3\n", "0.3", "layer AlGaAs 50 x {x}\n", "x", "0.14:0.6:0.02", ""},
        {"layer GaAs 50 nd 1e17\n", "1e17", "layer GaAs 50 nd {Nd}\n", "Nd", "5e+16:2e+17:1e+16",
         "cm^-3"},
        {"layer GaAs 50 Nd 1 NA 2e16\n", "2e16", "layer GaAs 50 Nd 1 NA {Na}\n", "Na",
         "1e+16:4e+16:2e+15", "cm^-3"},
        {"surface schottky 0.8\n", "0.8", "surface schottky {barrier}\n", "barrier", "0.4:1.6:0.1",
         "eV"},
        {"sheet 20 Nd 5e12\n", "20", "sheet {depth} Nd 5e12\n", "depth", "10:40:2", "nm"},
        {"schrodinger 30 80\n", "80", "schrodinger 30 {schrodinger}\n", "schrodinger", "40:160:10",
         ""},
        // Numbered when several: the script's own placeholders count.
        {"layer GaAs {W}\nlayer GaAs 10", "10", "layer GaAs {W}\nlayer GaAs {W2}", "W2", "5:20:1",
         "nm"},
        {"layer GaAs 10", "GaAs", nullptr, "", "", ""},
        {"layer AlGaAs 50 x 0.3\n", "3", nullptr, "", "", ""}, // part of 0.3
        {"layer GaAs 105\n", "10", nullptr, "", "", ""},       // part of 105
        {"300\nlayer GaAs 10\n", "300", "{value}\nlayer GaAs 10\n", "value", "140:600:20", ""},
        {"layer GaAs 1e-3\n", "1e-3", "layer GaAs {W}\n", "W", "0.0005:0.002:0.0001", "nm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.script) + " / " + c.selected);
        const QString script = QString::fromUtf8(c.script);
        const int at = static_cast<int>(script.indexOf(QString::fromUtf8(c.selected)));
        ASSERT_GE(at, 0);
        const auto p = sweep::proposeSweep(
            script, at, at + static_cast<int>(QString::fromUtf8(c.selected).size()));
        if (!c.templateText) {
            EXPECT_FALSE(p.has_value());
            continue;
        }
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->scriptTemplate.toStdString(), c.templateText);
        EXPECT_EQ(p->name.toStdString(), c.name);
        EXPECT_EQ(p->values.toStdString(), c.values);
        EXPECT_EQ(p->unit.toStdString(), c.unit);
    }
}
