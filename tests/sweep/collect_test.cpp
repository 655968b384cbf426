// What a sweep takes from each point: outcomes, failures with their reason,
// summary scalars, table columns, and sweep.txt as our reader reads it.
#include "expect_throw_msg.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_run.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include "datafile/ch_datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace sweep;

TEST(SweepOutcome, FileReadsBack) {
    QTemporaryDir dir;
    using K = PointOutcome::Kind;
    const struct {
        PointOutcome outcome;
        const char *text;
    } cases[] = {{{K::Exited, 0}, "exited 0"},
                 {{K::Exited, 3}, "exited 3"},
                 {{K::Crashed, 11}, "crashed 11"},
                 {{K::Stopped, 0}, "stopped 0"},
                 {{K::FailedToStart, 2}, "failed-to-start 2"}};
    for (const auto &c : cases) {
        writeOutcome(dir.path(), c.outcome);
        EXPECT_EQ(readBytes(dir.filePath(OutcomeFile)), c.text);
        PointOutcome back;
        ASSERT_TRUE(readOutcome(dir.path() + "/", back)) << c.text;
        EXPECT_EQ(back.kind, c.outcome.kind) << c.text;
        EXPECT_EQ(back.value, c.outcome.value) << c.text;
        EXPECT_EQ(back.succeeded(), c.outcome.kind == K::Exited && c.outcome.value == 0);
    }
    for (const char *bad : {"", "exited", "exited x", "ended 0", "exited 0 1"}) {
        writeBytes(dir.filePath(OutcomeFile), bad);
        PointOutcome o;
        EXPECT_FALSE(readOutcome(dir.path(), o)) << bad;
    }
    QFile::remove(dir.filePath(OutcomeFile));
    PointOutcome o;
    EXPECT_FALSE(readOutcome(dir.path(), o));
}

namespace {
// A fake solver that behaves after the one value in its script.
const std::string BehaviourSolver = R"(v=$(cat "$1.txt")
case "$v" in
1) printf 'name\tvalue\tunit\r\nel1\t5.5E-01\teV\r\nconverged\t1\t1\r\n' > "$1_summary.txt"
   printf 'x (nm)\tEc (eV)\r\n0\t1\r\n1\t2\r\n1\t5\r\n2\t+Inf\r\n3\t4\r\n' > "$1_Out.txt" ;;
2) printf 'Run of the script\r\nError: line 1: bad value\r\nNo results' > "$1_status.txt"; exit 1 ;;
3) printf 'first line\r\nsecond' > "$1_status.txt"; exit 3 ;;
4) exit 4 ;;
5) kill -SEGV $$ ;;
6) ;;
7) printf 'Run of the script\r\nError: no convergence\r\n' > "$1_status.txt" ;;
8) printf 'name\tvalue\tunit\r\nel1\t1e999\teV\r\n' > "$1_summary.txt" ;;
9) printf 'name\tvalue\tunit\r\nel1\t1\teV\r\nel1\t2\teV\r\n' > "$1_summary.txt" ;;
10) printf 'name\tvalue\tunit\r\nel1\t1\teV\r\n' > "$1_summary.txt"
   printf 'x (nm)\tEv (eV)\r\n0\t1\r\n' > "$1_Out.txt" ;;
11) printf 'name\tvalue\tunit\r\nel1\tgarbage\r\n' > "$1_summary.txt" ;;
12) printf 'name\tvalue\tunit\r\nel1\t1\teV\r\n' > "$1_summary.txt"
   printf 'garbage' > "$1_Out.txt" ;;
esac
)";
} // namespace

TEST(SweepCollect, ScalarsColumnsAndFailures) {
    QTemporaryDir root;
    SweepPlan plan;
    plan.solverFolder = sweeptest::makeSolverFolder(root.path(), BehaviourSolver);
    plan.program = "1dpoi.exe";
    plan.scriptName = "s";
    plan.scriptTemplate = "{V}";
    plan.variables = {{"V", parseValues("1:12:1")}};
    for (const char *spec :
         {"el1", "converged", "hh1", "_Out.txt:Ec (eV)@0.5", "_Out.txt:Ec (eV)@1",
          "_Out.txt:Ec (eV)@1.5", "_Out.txt:Ec (eV)@2.5", "_Out.txt:Ec (eV)@3",
          "_Out.txt:Ec (eV)@4", "_Out.txt:Ec (eV)@min", "_Out.txt:Ec (eV)@max"}) {
        plan.collect.push_back(Quantity::parse(spec));
    }
    SweepRun run(plan);
    ASSERT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError));
    EXPECT_EQ(tableError, "");

    const double nan = NAN;
    const std::vector<double> first = {0.55, 1, nan, 1.5, 2, nan, nan, 4, nan, 1, 5};
    const auto &r = run.results();
    ASSERT_EQ(r.size(), 12u);
    ASSERT_TRUE(r[0].ok) << r[0].error.toStdString();
    ASSERT_EQ(r[0].values.size(), first.size());
    for (std::size_t k = 0; k < first.size(); ++k) {
        if (std::isnan(first[k])) {
            EXPECT_TRUE(std::isnan(r[0].values[k])) << plan.collect[k].spec().toStdString();
        } else {
            EXPECT_EQ(r[0].values[k], first[k]) << plan.collect[k].spec().toStdString();
        }
    }
    // Only a result counts as success: an exit code of 0 without what the
    // collection reads is a failure that says what is missing.
    const struct {
        const char *error, *status;
    } failures[] = {{"", "ok"},
                    {"Error: line 1: bad value", "exit-1"},
                    {"first line", "exit-3"},
                    {"1dpoi.exe ended with exit code 4", "exit-4"},
                    {"1dpoi.exe crashed (signal 11)", "signal-11"},
                    {"no s_summary.txt", "no-results"},
                    {"Error: no convergence", "solver-error"},
                    {"s_summary.txt line 2: el1 is not finite (1e999)", "bad-summary"},
                    {"s_summary.txt line 3: el1 is given twice", "bad-summary"},
                    {"s_Out.txt has no column \"Ec (eV)\"", "bad-table"},
                    {"s_summary.txt line 2: not a name and a number", "bad-summary"},
                    {"s_Out.txt has no column \"Ec (eV)\"", "bad-table"}};
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_FALSE(r[i].ok) << i;
        EXPECT_EQ(r[i].error.toStdString(), failures[i].error) << i;
        EXPECT_EQ(pointStatus(r[i]).toStdString(), failures[i].status) << i;
        EXPECT_TRUE(r[i].values.empty()) << i;
    }
    const SweepProgress p = run.progress();
    EXPECT_EQ(p.done, 12);
    EXPECT_EQ(p.failed, 11);
    EXPECT_EQ(p.left, 0);

    // sweep.txt through our reader: titles with units, a row per point, nan as NaN.
    TChDataFile t;
    t.LoadFromFile((run.sweepFolder() + SweepTableFile).toStdString(), "\t", DetectByHeader, 0);
    EXPECT_EQ(t.ChannelLabels,
              (TStrArray{"V", "el1 (eV)", "converged", "hh1", "Ec (eV) @ 0.5 nm", "Ec (eV) @ 1 nm",
                         "Ec (eV) @ 1.5 nm", "Ec (eV) @ 2.5 nm", "Ec (eV) @ 3 nm", "Ec (eV) @ 4 nm",
                         "Ec (eV) min", "Ec (eV) max", "status"}));
    ASSERT_EQ(t.XValues, 12);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(t.DataBuf[i][0], static_cast<double>(i + 1));
        for (std::size_t k = 0; k < first.size(); ++k) {
            const double want = i == 0 ? first[k] : nan;
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(t.DataBuf[i][k + 1])) << i << ' ' << k;
            } else {
                EXPECT_EQ(t.DataBuf[i][k + 1], want) << i << ' ' << k;
            }
        }
    }
    const std::string table = readBytes(run.sweepFolder() + SweepTableFile);
    EXPECT_EQ(table.substr(0, 4), "V\tel");
    // The status column names each failure; the table ends with a line end.
    for (const char *row : {"\tok\r\n2\t", "\texit-1\r\n3\t", "\texit-3\r\n", "\tno-results\r\n7\t",
                            "\tbad-table\r\n"}) {
        EXPECT_NE(table.find(row), std::string::npos) << row << '\n' << table;
    }
    EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
}

TEST(SweepCollect, PointWithoutOutcomeIsAFailure) {
    QTemporaryDir dir;
    SweepPlan plan;
    plan.program = "1dpoi.exe";
    plan.scriptName = "s";
    plan.variables = {{"V", {1, 2}}};
    plan.collect = {Quantity::parse("el1")};
    QDir().mkpath(dir.filePath("p0002"));
    const PointResult r = collectPoint(plan, dir.path(), 1);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.swept, std::vector<double>{2});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "ended without an outcome (no outcome.txt)");
    EXPECT_TRUE(r.values.empty());
}

// An unknown summary name is refused before a sweep starts, naming what the
// summary offers; a numbered state of a band it names may be bound elsewhere.
TEST(SweepCollect, SummaryNamesTheSummaryDoesNotOfferAreRefused) {
    const QStringList offered = {"temperature", "el1", "hh1", "el1-hh1", "electrons"};
    const std::string offers = "; it offers temperature, el1, hh1, el1-hh1, electrons";
    const struct {
        const char *spec, *unknown;
    } cases[] = {{"el1", nullptr},
                 {"el4", nullptr},
                 {"el2-hh3", nullptr},
                 {"_Out.txt:Ec (eV)@1", nullptr},
                 {"d(el7)/d(W)", nullptr},
                 {"sheet_electrons", "sheet_electrons"},
                 {"lh1", "lh1"},
                 {"el1-lh1", "el1-lh1"},
                 {"d(holes)/d(W)", "holes"},
                 {"electrons2", "electrons2"}};
    for (const auto &c : cases) {
        const std::vector<Quantity> collect = {Quantity::parse("el1"), Quantity::parse(c.spec)};
        if (c.unknown) {
            EXPECT_THROW_MSG(checkSummaryNames(collect, offered), "The summary has no value \"" +
                                                                      std::string(c.unknown) +
                                                                      "\"" + offers);
        } else {
            EXPECT_NO_THROW(checkSummaryNames(collect, offered)) << c.spec;
        }
        EXPECT_NO_THROW(checkSummaryNames(collect, {})) << c.spec;
    }
}

// Before a script has run, the names offered are those our solver writes:
// every name of every sample's summary passes the check against them, and
// a name no run writes does not.
TEST(SweepCollect, NamesOfferedBeforeAnyRunCoverEverySamplesSummary) {
    const QStringList offered = offeredSummaryNames("/nonexistent/s_summary.txt");
    ASSERT_TRUE(offered.contains("el1") && offered.contains("gain_TE_peak")) << offered.size();
    sweeptest::SolverFolder solver;
    const QStringList samples =
        QDir(ORVALIS_WORKSPACE_DIR "/Input").entryList({"*.txt"}, QDir::Files);
    ASSERT_GE(samples.size(), 9);
    QSet<QString> seen;
    for (const QString &sample : samples) {
        const QString name = QFileInfo(sample).completeBaseName();
        ASSERT_TRUE(
            QFile::copy(ORVALIS_WORKSPACE_DIR "/Input/" + sample, solver.folder + name + ".txt"));
        ASSERT_EQ(sweeptest::runOnce(solver.folder + "1dpoi.exe", solver.folder, name), 0)
            << name.toStdString();
        const QStringList written = summaryNames(solver.folder + name + "_summary.txt");
        EXPECT_FALSE(written.isEmpty()) << name.toStdString();
        for (const QString &scalar : written) {
            seen.insert(scalar);
            EXPECT_NO_THROW(checkSummaryNames({Quantity::parse(scalar)}, offered))
                << name.toStdString() << ": " << scalar.toStdString();
        }
    }
    // Higher states of every family the samples reach.
    for (const char *numbered : {"el3", "el2-hh2_overlap", "elD4_2", "el2-el3_f"}) {
        EXPECT_NO_THROW(checkSummaryNames({Quantity::parse(numbered)}, offered)) << numbered;
    }
    EXPECT_THROW(checkSummaryNames({Quantity::parse("sheet_electrons")}, offered), OrvalisError);
    EXPECT_TRUE(seen.contains("el1-hh1_overlap") && seen.contains("gain_TE_peak"));
}
