// Sweep plans: values, placeholders, quantities and the plan file.
#include "sweep/sweep_plan.h"

#include "expect_throw_msg.h"

#include "sweep_test_util.h"

#include <gtest/gtest.h>

using namespace sweep;

TEST(SweepValues, RangesAndLists) {
    const struct {
        const char *text;
        std::vector<double> values;
    } cases[] = {
        {"5:8:1", {5, 6, 7, 8}},
        {" 5 : 8 : 1 ", {5, 6, 7, 8}},
        {"0:0.3:0.1", {0, 0.1, 0.2, 0.3}}, // 0.3, not 0.30000000000000004
        {"20:5:-5", {20, 15, 10, 5}},
        {"1:2:0.3", {1, 1.3, 1.6, 1.9}}, // the stop is not reached by whole steps
        {"2:2:1", {2}},
        {"-1e-3:1e-3:1e-3", {-1e-3, 0, 1e-3}},
        {"5, 7.5, 10", {5, 7.5, 10}},
        {"5 7.5\t10", {5, 7.5, 10}},
        {"3", {3}},
        {"1e17,-2", {1e17, -2}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseValues(c.text), c.values) << c.text;
    }
    EXPECT_EQ(parseValues("1:100000:1").size(), 100000u); // exactly the limit
}

TEST(SweepValues, BadTextIsNamed) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "No values given"},
        {"  ", "No values given"},
        {"5:20", "Bad range \"5:20\": write start:stop:step"},
        {"5:20:1:2", "Bad range \"5:20:1:2\": write start:stop:step"},
        {"5:20:0", "Bad range \"5:20:0\": the step must not be 0"},
        {"5:1:1", "Bad range \"5:1:1\": the step leads away from the stop"},
        {"5:x:1", "Bad number \"x\" in \"5:x:1\""},
        {"0:inf:1", "Bad number \"inf\" in \"0:inf:1\""},
        {"1,nan", "Bad number \"nan\" in \"1,nan\""},
        {"1,,2", "Bad list \"1,,2\": a value is missing"},
        {"1,", "Bad list \"1,\": a value is missing"},
        {"5 nm", "Bad number \"nm\" in \"5 nm\""},
        {"0:1:1e-6", "Too many values in \"0:1:1e-6\" (at most 100000)"},
        {"0:100000:1", "Too many values in \"0:100000:1\" (at most 100000)"},
    };
    for (const auto &c : cases) {
        EXPECT_THROW_MSG(parseValues(c.text), c.error);
    }
}

TEST(SweepValues, FormatReadsBackExactly) {
    const struct {
        double value;
        const char *text;
    } cases[] = {{5, "5"},
                 {7.5, "7.5"},
                 {1e-5, "1e-05"},
                 {-0.0, "0"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1e17, "1e+17"},
                 {-12.25, "-12.25"}};
    for (const auto &c : cases) {
        EXPECT_EQ(formatValue(c.value).toStdString(), c.text);
        EXPECT_EQ(parseValues(formatValue(c.value)),
                  std::vector<double>{c.value == 0 ? 0 : c.value});
    }
}

TEST(SweepTemplate, PlaceholdersAndFilling) {
    const struct {
        const char *text;
        QStringList names;
    } cases[] = {
        {"layer GaAs {W}\ntemperature {T}\nlayer AlAs {W}", {"W", "T"}},
        {"{1x} {a b} {} {W2_} {_x}", {"W2_", "_x"}},
        {"{{W}}", {"W"}},
        {"no placeholders # {", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(placeholderNames(c.text), c.names) << c.text;
    }

    EXPECT_EQ(fillTemplate("layer GaAs {W} x {X}\nlayer GaAs {W} {a b}", {"W", "X"}, {7.5, 0.3}),
              "layer GaAs 7.5 x 0.3\nlayer GaAs 7.5 {a b}");
    EXPECT_EQ(fillTemplate("{{W}}", {"W"}, {1}), "{1}");
    EXPECT_THROW_MSG(fillTemplate("{W} {T}", {"W"}, {1}), "No value for the placeholder {T}");
}

TEST(SweepQuantity, SpecsReadAndPrint) {
    using K = Quantity::Kind;
    const struct {
        const char *spec;
        K kind;
        const char *name, *suffix;
        double x;
        const char *printed;
    } cases[] = {
        {"el1", K::Summary, "el1", "", 0, "el1"},
        {" el1-hh1 ", K::Summary, "el1-hh1", "", 0, "el1-hh1"},
        {"_st_Out.txt:Ec (eV)@25", K::ColumnAt, "Ec (eV)", "_st_Out.txt", 25,
         "_st_Out.txt:Ec (eV)@25"},
        {"_Out.txt: n (cm-3) @ 2.5e1", K::ColumnAt, "n (cm-3)", "_Out.txt", 25,
         "_Out.txt:n (cm-3)@25"},
        {"_Out.txt:n (cm-3)@min", K::ColumnMin, "n (cm-3)", "_Out.txt", 0, "_Out.txt:n (cm-3)@min"},
        {"_Wave.txt:el1@max", K::ColumnMax, "el1", "_Wave.txt", 0, "_Wave.txt:el1@max"},
        {"_Out.txt:a@b@-1", K::ColumnAt, "a@b", "_Out.txt", -1, "_Out.txt:a@b@-1"},
    };
    for (const auto &c : cases) {
        const Quantity q = Quantity::parse(c.spec);
        EXPECT_EQ(q.kind, c.kind) << c.spec;
        EXPECT_EQ(q.name, c.name) << c.spec;
        EXPECT_EQ(q.suffix, c.suffix) << c.spec;
        EXPECT_EQ(q.x, c.x) << c.spec;
        EXPECT_EQ(q.spec(), c.printed) << c.spec;
        EXPECT_EQ(Quantity::parse(q.spec()).spec(), q.spec()) << c.spec;
    }
    const struct {
        const char *spec, *error;
    } bad[] = {
        {"", "Bad quantity \"\": no name"},
        {"_Out.txt:Ec", "Bad quantity \"_Out.txt:Ec\": write FILE_SUFFIX:COLUMN@X, @min or @max"},
        {"a@1:b", "Bad quantity \"a@1:b\": write FILE_SUFFIX:COLUMN@X, @min or @max"},
        {"_Out.txt:Ec@top", "Bad quantity \"_Out.txt:Ec@top\": after @ comes a number, min or max"},
        {"_Out.txt:@1", "Bad quantity \"_Out.txt:@1\": no column"},
        {":Ec@1", "Bad quantity \":Ec@1\": the file suffix must be a plain name such as _Out.txt"},
        {"../x:Ec@1",
         "Bad quantity \"../x:Ec@1\": the file suffix must be a plain name such as _Out.txt"},
        {"el\t1", "Bad quantity \"el\t1\": tabs and line ends are not allowed"},
    };
    for (const auto &c : bad) {
        EXPECT_THROW_MSG(Quantity::parse(c.spec), c.error);
    }
}

namespace {
SweepPlan gridPlan() {
    SweepPlan p;
    p.solverFolder = "/data/run one/Output/";
    p.program = "1dpoi.exe";
    p.scriptName = "well";
    p.scriptTemplate = "layer GaAs {W}\n\ttemperature {T} # {not a name}\n";
    p.variables = {{"W", {5, 10, 15}, "nm"}, {"T", {77, 300}}};
    p.collect = {Quantity::parse("el1"), Quantity::parse("_Out.txt:Ec (eV)@55")};
    p.engine = EngineKind::Slurm;
    p.jobs = 3;
    return p;
}
} // namespace

TEST(SweepPlan, GridPointsInSweepOrder) {
    const SweepPlan p = gridPlan();
    ASSERT_EQ(p.pointCount(), 6);
    const std::vector<std::vector<double>> expected = {{5, 77},   {5, 300}, {10, 77},
                                                       {10, 300}, {15, 77}, {15, 300}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.pointValues(i), expected[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(p.variableNames(), QStringList({"W", "T"}));
    EXPECT_EQ(sweeptest::checkPlan(p), "");
    EXPECT_EQ(pointFolderName(0), "p0001");
    EXPECT_EQ(pointFolderName(9998), "p9999");
    EXPECT_EQ(pointFolderName(9999), "p10000");
}

TEST(SweepPlan, CheckSaysWhyAPlanCannotRun) {
    const struct {
        void (*change)(SweepPlan &);
        const char *problem;
    } cases[] = {
        {[](SweepPlan &p) { p.variables.clear(); },
         "Nothing is swept: give at least one name and its values"},
        {[](SweepPlan &p) { p.variables[1].name = "W"; }, "W is swept twice"},
        {[](SweepPlan &p) { p.variables[1].name = "2T"; },
         "\"2T\" is not a placeholder name (a letter or _, then letters, digits or _)"},
        {[](SweepPlan &p) { p.variables[1].values.clear(); }, "T has no values"},
        {[](SweepPlan &p) { p.variables[0].unit = "n\tm"; },
         "The unit \"n\\tm\" holds a line break or another control character"},
        {[](SweepPlan &p) {
             p.variables.push_back({"X", {1}, {}});
         },
         "The script has no placeholder {X}"},
        {[](SweepPlan &p) { p.variables.pop_back(); }, "No values for the placeholder {T}"},
        {[](SweepPlan &p) {
             p.variables[0].values.assign(1000, 1.0);
             p.variables[1].values.assign(101, 1.0);
         },
         "Too many points (101000; at most 100000)"},
        {[](SweepPlan &p) { p.collect.clear(); }, "Nothing to collect: name at least one quantity"},
        {[](SweepPlan &p) { p.scriptName = "MATERIALS"; },
         "A run of the script \"MATERIALS\" would replace the solver's materials.txt"},
    };
    for (const auto &c : cases) {
        SweepPlan p = gridPlan();
        c.change(p);
        EXPECT_EQ(sweeptest::checkPlan(p).toStdString(), c.problem);
    }
}

TEST(SweepPlan, PlanFileReadsBack) {
    const SweepPlan p = gridPlan();
    const QString text = planText(p);
    EXPECT_TRUE(text.startsWith("solver-folder\t/data/run one/Output/\nprogram\t1dpoi.exe\n"
                                "script\twell\nengine\tslurm\njobs\t3\nvary\tW\t5,10,15\tnm\n"
                                "vary\tT\t77,300\ncollect\tel1\ncollect\t_Out.txt:Ec (eV)@55\n"
                                "template\n"))
        << text.toStdString();
    const SweepPlan back = parsePlan(text);
    EXPECT_EQ(back.solverFolder, p.solverFolder);
    EXPECT_EQ(back.program, p.program);
    EXPECT_EQ(back.scriptName, p.scriptName);
    EXPECT_EQ(back.scriptTemplate, p.scriptTemplate);
    EXPECT_EQ(back.engine, p.engine);
    EXPECT_EQ(back.jobs, p.jobs);
    ASSERT_EQ(back.variables.size(), 2u);
    EXPECT_EQ(back.variables[0].unit, "nm");
    EXPECT_EQ(back.variables[0].title(), "W (nm)");
    EXPECT_EQ(back.variables[1].name, "T");
    EXPECT_EQ(back.variables[1].title(), "T");
    EXPECT_EQ(back.variables[1].values, p.variables[1].values);
    ASSERT_EQ(back.collect.size(), 2u);
    EXPECT_EQ(back.collect[1].spec(), p.collect[1].spec());
    EXPECT_EQ(planText(back), text);

    const struct {
        const char *text, *error;
    } bad[] = {
        {"", "Not a sweep plan: line 1: no \"template\" line"},
        {"program\tx\n", "Not a sweep plan: line 2: no \"template\" line"},
        {"colour\tred\ntemplate\n", "Not a sweep plan: line 1: unknown line \"colour\tred\""},
        {"engine\tcloud\ntemplate\n",
         "Not a sweep plan: line 1: unknown engine \"cloud\" (local or slurm)"},
        {"jobs\t-1\ntemplate\n", "Not a sweep plan: line 1: bad jobs \"-1\""},
        {"vary\tW\ntemplate\n",
         "Not a sweep plan: line 1: write vary<TAB>name<TAB>values[<TAB>unit]"},
        {"vary\tW\t5:1:1\ntemplate\n",
         "Not a sweep plan: line 1: Bad range \"5:1:1\": the step leads away from the stop"},
        {"collect\t_Out.txt:x\ntemplate\n",
         "Not a sweep plan: line 1: Bad quantity \"_Out.txt:x\": write FILE_SUFFIX:COLUMN@X, @min "
         "or @max"},
        {"template\nlayer {W}", "Not a sweep plan: line 1: solver-folder, program and script are "
                                "needed"},
    };
    for (const auto &c : bad) {
        EXPECT_THROW_MSG(parsePlan(c.text), c.error);
    }
}

TEST(SweepPlan, TimeLimitsInSlurmsForms) {
    const struct {
        const char *text;
        long long seconds;
    } cases[] = {{"", 0},           {"UNLIMITED", 0}, {"30", 1800},       {"1:30", 90},
                 {"1:02:03", 3723}, {"2-3", 183600},  {"2-3:04", 183840}, {"2-3:04:05", 183845},
                 {"abc", -1},       {"1:2:3:4", -1},  {"-5", -1},         {"1.5", -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(timeLimitSeconds(c.text), c.seconds) << c.text;
    }
    SweepPlan plan;
    plan.scriptName = "s";
    plan.scriptTemplate = "{V}";
    plan.variables = {{"V", {1}}};
    plan.collect = {Quantity::parse("el1")};
    plan.slurm.time = "soon";
    EXPECT_EQ(sweeptest::checkPlan(plan),
              "\"soon\" is not a time limit (minutes, M:S, H:M:S, D-H, D-H:M or "
              "D-H:M:S)");
}
