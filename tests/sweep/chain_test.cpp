// Chains: our solver runs neighbouring points in one process, a user's
// solver still runs point by point, and both give the same table; a chain
// stopped or killed in the middle resumes with no point lost or run twice;
// --keep leaves exactly what it says. The fake solvers are shell scripts
// that follow the chain protocol; the chain one holds our marker.
#include "sweep/sweep_collect.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include "contract/solver_contract.h"
#include "platform/orvalis_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>

using namespace sweep;

namespace {
// A point: its value from s.txt; value 3 sleeps while the solver folder
// holds "hang" (the sleep's pid in "hanging"), 13 writes everything and
// exits 3. Every point that ends appends its value to runs.log; every
// process appends "chain" or "single" to processes.log.
const char PointBody[] = R"sh(here=$(cd "$(dirname "$0")" && pwd)
write=all
point() {
  v=$(cat "$1.txt")
  if [ -e "$here/hang" ] && [ "$v" = 3 ]; then
    sh -c 'echo $$ > "$0.tmp"; mv "$0.tmp" "$0"; exec sleep 30' "$here/hanging" || exit 9
  fi
  echo "status $v" > "$1_status.txt"
  case "$write" in all|*_Out.txt*) echo "table $v" > "$1_Out.txt" ;; esac
  case "$write" in all|*_Wave.txt*) echo "wave $v" > "$1_Wave.txt" ;; esac
  printf 'name\tvalue\tunit\nel1\t0.%s\teV\n' "$v" > "$1_summary.txt"
  echo "$v" >> "$here/runs.log"
  [ "$v" != 13 ]  || return 3
}
)sh";

const char ChainMain[] = R"sh(if [ "$1" = --chain ]; then
  echo chain >> "$here/processes.log"
  [ "$3" = --write ] && write=$4
  i=0
  tab=$(printf '\t')
  while IFS="$tab" read -r dir base; do
    (cd "$dir" && point "$base"); rc=$?
    echo $rc > "$dir/chain_exit.tmp" && mv "$dir/chain_exit.tmp" "$dir/chain_exit.txt"
    echo "chain $i $rc"
    i=$((i+1))
  done < "$2"
  exit 0
fi
echo single >> "$here/processes.log"
point "$1"
)sh";

std::string fakeSolver(bool chain) {
    return (chain ? std::string("# ") + SolverContract::Chain::Marker + "\n" : std::string()) +
           PointBody + ChainMain;
}

QStringList lines(const QString &fileName) {
    return QString::fromStdString(readBytes(fileName)).split('\n', Qt::SkipEmptyParts);
}

// Each value of runs.log, how often it ended.
std::map<QString, int> endedCounts(const QString &solverFolder) {
    std::map<QString, int> counts;
    for (const QString &v : lines(solverFolder + "runs.log")) {
        ++counts[v];
    }
    return counts;
}

std::map<QString, int> onceEach(int from, int to) {
    std::map<QString, int> counts;
    for (int v = from; v <= to; ++v) {
        counts[QString::number(v)] = 1;
    }
    return counts;
}

QString runSweep(const SweepPlan &plan) {
    SweepRun run(plan);
    EXPECT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    QString tableError;
    EXPECT_TRUE(sweeptest::waitFinished(run, tableError, 30000));
    EXPECT_EQ(tableError, "");
    return run.sweepFolder();
}
} // namespace

// Our solver's points run as chains of neighbours in value, handed out in
// chunks; a user's solver runs each point in a process of its own; the
// tables are the same bytes.
TEST(SweepChain, ChainsAndSingleRunsGiveTheSameTable) {
    std::map<bool, std::string> tables;
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "chain" : "single");
        sweeptest::SolverFolder solver(fakeSolver(chain));
        const QString folder = runSweep(sweeptest::valuePlan(solver.folder, "20:1:-1"));
        tables[chain] = readBytes(folder + SweepTableFile);
        EXPECT_EQ(endedCounts(solver.folder), onceEach(1, 20));
        const QStringList processes = lines(solver.folder + "processes.log");
        if (!chain) {
            EXPECT_EQ(processes, QStringList(20, "single"));
            EXPECT_FALSE(QDir(folder + ".chains").exists());
            continue;
        }
        EXPECT_GE(processes.size(), 3) << "chunks handed out as chains end";
        EXPECT_LT(processes.size(), 10);
        EXPECT_EQ(processes.count("single"), 0);
        // Each list walks the values in steps of one, up or down; together
        // they hold every point once. A list goes on from where an earlier
        // one ended (warm) but for the first of each slot and the one after
        // the failing point 13.
        std::multiset<int> listed;
        QStringList lists = QDir(folder + ".chains").entryList({"*.txt"}, QDir::Files);
        EXPECT_EQ(lists.size(), processes.size());
        auto started = [](const QString &name) {
            return name.section('-', -1).section('.', 0, 0).toInt();
        };
        std::sort(lists.begin(), lists.end(), [&started](const QString &a, const QString &b) {
            return started(a) < started(b);
        });
        std::set<int> ends;
        int fresh = 0;
        for (const QString &list : lists) {
            std::vector<int> values;
            for (const QString &line : lines(folder + ".chains/" + list)) {
                const QStringList f = line.split('\t');
                ASSERT_EQ(f.size(), 2) << line.toStdString();
                EXPECT_EQ(f[1], "s");
                values.push_back(QString::fromStdString(readBytes(f[0] + "/s.txt")).toInt());
                listed.insert(values.back());
            }
            ASSERT_FALSE(values.empty());
            const int step = values.size() > 1 ? values[1] - values[0] : 1;
            for (std::size_t k = 1; k < values.size(); ++k) {
                EXPECT_EQ(values[k] - values[k - 1], step) << list.toStdString();
            }
            EXPECT_EQ(std::abs(step), 1) << list.toStdString();
            fresh += ends.count(values.front() - 1) + ends.count(values.front() + 1) == 0 ? 1 : 0;
            ends.insert(values.back());
        }
        EXPECT_LE(fresh, 3) << "chains go on from their neighbours";
        EXPECT_EQ(listed.size(), 20u);
        EXPECT_EQ(std::set<int>(listed.begin(), listed.end()).size(), 20u);
    }
    EXPECT_EQ(tables[true], tables[false]);
    EXPECT_NE(tables[true].find("\r\n13\tnan\texit-3\r\n"), std::string::npos) << tables[true];
    EXPECT_NE(tables[true].find("\r\n20\t0.2\tok\r\n"), std::string::npos) << tables[true];
}

// A chain ended in the middle (Stop, or the tool killed) leaves its ended
// points ended and the rest to a resume: no point is lost or run twice,
// also one whose files were complete when the kill came before its outcome.
TEST(SweepChain, StopOrKillInTheMiddleThenResume) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "tool killed" : "Stop");
        sweeptest::SolverFolder solver(fakeSolver(true));
        writeBytes(solver.folder + "hang", "");
        writeBytes(solver.folder + "s.txt", "{V}");
        // Values 1-4 run in one chain, which hangs at 3; 12-9 in the
        // other, which then walks on down through 8-5.
        const auto sweepFolder = [&] {
            const QStringList made =
                QDir(solver.folder + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return made.isEmpty() ? QString() : solver.folder + "sweeps/" + made.first() + "/";
        };
        const auto hanging = [&] {
            if (!QFile::exists(solver.folder + "hanging")) {
                return false;
            }
            for (int i : {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}) {
                if (!QFile::exists(pointFolder(sweepFolder(), i) + OutcomeFile)) {
                    return false;
                }
            }
            return true;
        };
        QString folder;
        if (kill) {
            QProcess tool;
            tool.start(
                QStringLiteral(ORVALIS_SWEEP_EXE),
                {solver.folder + "s.txt", "--vary", "V=1:12:1", "--collect", "el1", "--jobs", "2"});
            ASSERT_TRUE(tool.waitForStarted());
            ASSERT_TRUE(sweeptest::waitUntil(hanging, 20000));
            ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
            ASSERT_TRUE(tool.waitForFinished(10000));
            folder = sweepFolder();
            // Killed between the point's files and its outcome.
            EXPECT_TRUE(QFile::remove(pointFolder(folder, 4) + OutcomeFile));
        } else {
            SweepRun run(sweeptest::valuePlan(solver.folder, "1:12:1"));
            ASSERT_EQ(sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}),
                                            QDateTime::currentDateTime()),
                      "");
            ASSERT_TRUE(sweeptest::waitUntil(hanging, 20000));
            run.stop();
            QString tableError;
            ASSERT_TRUE(sweeptest::waitFinished(run, tableError, 10000));
            folder = run.sweepFolder();
            EXPECT_EQ(readBytes(folder + SweepTableFile),
                      "V\tel1 (eV)\tstatus\r\n1\t0.1\tok\r\n2\t0.2\tok\r\n3\tnan\tstopped\r\n"
                      "4\tnan\tstopped\r\n5\t0.5\tok\r\n6\t0.6\tok\r\n7\t0.7\tok\r\n"
                      "8\t0.8\tok\r\n9\t0.9\tok\r\n10\t0.1\tok\r\n11\t0.11\tok\r\n"
                      "12\t0.12\tok\r\n");
        }
        const qint64 sleeper =
            QString::fromStdString(readBytes(solver.folder + "hanging")).trimmed().toLongLong();
        ASSERT_GT(sleeper, 0);
        if (kill) {
            ::kill(static_cast<pid_t>(sleeper), SIGKILL); // an orphan of the killed chain
        }
        EXPECT_TRUE(sweeptest::waitUntil([&] { return !sweeptest::alive(sleeper); }, 5000));
        EXPECT_EQ(endedCounts(solver.folder).size(), 10u);

        QFile::remove(solver.folder + "hang");
        SweepRun resumed(sweeptest::valuePlan(solver.folder, "1"));
        ASSERT_EQ(sweeptest::reopenSweep(resumed, folder, ReopenMode::Resume), "");
        QString tableError;
        ASSERT_TRUE(sweeptest::waitFinished(resumed, tableError, 20000));
        EXPECT_EQ(endedCounts(solver.folder), onceEach(1, 12));
        for (const PointResult &r : resumed.results()) {
            EXPECT_TRUE(r.ok) << r.index << ": " << r.error.toStdString();
        }
    }
}

// --keep collected: the script, materials, status report, summary and
// outcome; --keep failed: that for the points that succeeded, everything
// for the one that failed. Our solver is asked to write no more; a user's
// solver's extra tables are removed.
TEST(SweepChain, KeepLeavesExactlyWhatItSays) {
    const std::set<QString> kept{"s.txt", "materials.txt", "s_status.txt", "s_summary.txt",
                                 OutcomeFile};
    std::set<QString> all = kept;
    all.insert({"s_Out.txt", "s_Wave.txt"});
    for (const bool chain : {true, false}) {
        for (const Keep keep : {Keep::Collected, Keep::Failed, Keep::All}) {
            SCOPED_TRACE(std::string(chain ? "chain " : "single ") + keepName(keep).toStdString());
            sweeptest::SolverFolder solver(fakeSolver(chain));
            SweepPlan plan = sweeptest::valuePlan(solver.folder, "12:13:1");
            plan.keep = keep;
            const QString folder = runSweep(plan);
            for (int i = 0; i < 2; ++i) {
                std::set<QString> expected =
                    keep == Keep::All || (keep == Keep::Failed && i == 1) ? all : kept;
                if (chain) {
                    expected.insert(SolverContract::Chain::ExitFile);
                }
                const QStringList files = QDir(pointFolder(folder, i)).entryList(QDir::Files);
                EXPECT_EQ(std::set<QString>(files.begin(), files.end()), expected) << i;
            }
            EXPECT_EQ(
                parsePlan(QString::fromStdString(readBytes(folder + PlanFile)).remove('\r')).keep,
                keep);
            EXPECT_NE(readBytes(folder + "sweep.json")
                          .find("\"keep\": \"" + keepName(keep).toStdString() + "\""),
                      std::string::npos);
        }
    }
}

TEST(SweepKeep, TablesTheSolverIsAskedFor) {
    const struct {
        std::vector<const char *> collect;
        Keep keep;
        const char *write;
    } cases[] = {
        {{"el1"}, Keep::Collected, "summary"},
        {{"el1", "_Out.txt:Ec (eV)@5", "d(_st_Wave.txt:el1@max)/d(V)", "_Out.txt:n (cm-3)@min"},
         Keep::Collected,
         "_Out.txt,_st_Wave.txt"},
        {{"el1", "_Out.txt:Ec (eV)@5"}, Keep::All, ""},
        {{"el1", "_Out.txt:Ec (eV)@5"}, Keep::Failed, ""},
    };
    for (const auto &c : cases) {
        SweepPlan plan;
        for (const char *spec : c.collect) {
            plan.collect.push_back(Quantity::parse(spec));
        }
        plan.keep = c.keep;
        EXPECT_EQ(chainWriteArgument(plan), c.write) << c.collect.size();
    }
    EXPECT_THROW(parseKeep("some"), OrvalisError);
}
