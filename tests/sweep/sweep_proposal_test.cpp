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
};
} // namespace

TEST(SweepProposal, SelectedNumberBecomesANamedPlaceholderWithARangeAroundIt) {
    const Case cases[] = {
        {"layer GaAs   10\n", "10", "layer GaAs   {layer}\n", "layer", "5:20:1"},
        {"layer GaAs   10\n", " 10\n", "layer GaAs   {layer}\n", "layer", "5:20:1"},
        {"temperature 300\n", "300", "temperature {temperature}\n", "temperature", "140:600:20"},
        {"bias 0\n", "0", "bias {bias}\n", "bias", "-1:1:0.1"},
        {"layer AlGaAs 50 x 0.3\n", "0.3", "layer AlGaAs 50 x {layer}\n", "layer", "0.14:0.6:0.02"},
        {"layer {layer}\nlayer GaAs 10", "10", "layer {layer}\nlayer GaAs {layer2}", "layer2",
         "5:20:1"},
        {"layer GaAs 10", "GaAs", nullptr, "", ""},
        {"layer AlGaAs 50 x 0.3\n", "3", nullptr, "", ""}, // part of 0.3
        {"layer GaAs 105\n", "10", nullptr, "", ""},       // part of 105
        {"300\nlayer GaAs 10\n", "300", "{value}\nlayer GaAs 10\n", "value", "140:600:20"},
        {"layer GaAs 1e-3\n", "1e-3", "layer GaAs {layer}\n", "layer", "0.0005:0.002:0.0001"},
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
    }
}
