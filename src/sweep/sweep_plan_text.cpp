#include "sweep/sweep_plan.h"

#include "platform/orvalis_error.h"

namespace sweep {

namespace {
constexpr char TemplateLine[] = "template";

OrvalisError badPlan(int line, const QString &why) {
    return OrvalisError(
        QStringLiteral("Not a sweep plan: line %1: %2").arg(line).arg(why).toStdString());
}

int readCount(const QString &value, int least, int line) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < least) {
        throw badPlan(line, QStringLiteral("bad number \"%1\"").arg(value));
    }
    return n;
}

// The Slurm options as key and value, defaults left out.
QList<QPair<QString, QString>> slurmLines(const SlurmOptions &o) {
    const SlurmOptions d;
    QList<QPair<QString, QString>> lines;
    auto count = [&lines](const char *key, int value, int deflt) {
        if (value != deflt) {
            lines.append({QLatin1String(key), QString::number(value)});
        }
    };
    auto text = [&lines](const char *key, const QString &value) {
        if (!value.isEmpty()) {
            lines.append({QLatin1String(key), value});
        }
    };
    count("slurm-points-per-task", o.pointsPerTask, d.pointsPerTask);
    count("slurm-task-seconds", o.taskSeconds, d.taskSeconds);
    count("slurm-cpus-per-task", o.cpusPerTask, d.cpusPerTask);
    text("slurm-time", o.time);
    text("slurm-mem", o.mem);
    text("slurm-partition", o.partition);
    text("slurm-account", o.account);
    for (const QString &a : o.sbatchArgs) {
        lines.append({QStringLiteral("slurm-sbatch-arg"), a});
    }
    count("slurm-poll-seconds", o.pollSeconds, d.pollSeconds);
    count("slurm-retries", o.retries, d.retries);
    text("slurm-retry-time", o.retryTime);
    return lines;
}

bool readSlurmLine(SlurmOptions &o, const QString &key, const QString &value, int line) {
    struct Count {
        const char *key;
        int SlurmOptions::*field;
        int least;
    };
    static const Count counts[] = {{"slurm-points-per-task", &SlurmOptions::pointsPerTask, 0},
                                   {"slurm-task-seconds", &SlurmOptions::taskSeconds, 1},
                                   {"slurm-cpus-per-task", &SlurmOptions::cpusPerTask, 1},
                                   {"slurm-poll-seconds", &SlurmOptions::pollSeconds, 1},
                                   {"slurm-retries", &SlurmOptions::retries, 0}};
    for (const Count &c : counts) {
        if (key == QLatin1String(c.key)) {
            o.*c.field = readCount(value, c.least, line);
            return true;
        }
    }
    struct Text {
        const char *key;
        QString SlurmOptions::*field;
    };
    static const Text texts[] = {{"slurm-time", &SlurmOptions::time},
                                 {"slurm-mem", &SlurmOptions::mem},
                                 {"slurm-partition", &SlurmOptions::partition},
                                 {"slurm-account", &SlurmOptions::account},
                                 {"slurm-retry-time", &SlurmOptions::retryTime}};
    for (const Text &t : texts) {
        if (key == QLatin1String(t.key)) {
            o.*t.field = value;
            return true;
        }
    }
    if (key == QLatin1String("slurm-sbatch-arg")) {
        o.sbatchArgs << value;
        return true;
    }
    return false;
}

// One "key<TAB>..." line into the plan; false when the key is unknown.
bool readLine(SweepPlan &plan, const QStringList &f, int line) {
    const QString &key = f[0];
    const QString value = f.size() > 1 ? f.mid(1).join(QLatin1Char('\t')) : QString();
    if (key == QLatin1String("solver-folder")) {
        plan.solverFolder = value;
    } else if (key == QLatin1String("program")) {
        plan.program = value;
    } else if (key == QLatin1String("script")) {
        plan.scriptName = value;
    } else if (key == QLatin1String("engine")) {
        try {
            plan.engine = parseEngine(value);
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else if (key == QLatin1String("jobs")) {
        bool ok = false;
        plan.jobs = value.toInt(&ok);
        if (!ok || plan.jobs < 0) {
            throw badPlan(line, QStringLiteral("bad jobs \"%1\"").arg(value));
        }
    } else if (key == QLatin1String("vary")) {
        if ((f.size() != 3 && f.size() != 4) || !isPlaceholderName(f[1])) {
            throw badPlan(line, QStringLiteral("write vary<TAB>name<TAB>values[<TAB>unit]"));
        }
        try {
            plan.variables.push_back({f[1], parseValues(f[2]), f.value(3)});
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else if (key == QLatin1String("collect")) {
        try {
            plan.collect.push_back(Quantity::parse(value));
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else if (key == QLatin1String("keep")) {
        try {
            plan.keep = parseKeep(value);
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else {
        return readSlurmLine(plan.slurm, key, value, line);
    }
    return true;
}
} // namespace

bool SlurmOptions::operator==(const SlurmOptions &o) const {
    return slurmLines(*this) == slurmLines(o);
}

QString planText(const SweepPlan &plan) {
    QString text;
    auto line = [&text](const QString &key, const QString &value) {
        text += key + QLatin1Char('\t') + value + QLatin1Char('\n');
    };
    line(QStringLiteral("solver-folder"), plan.solverFolder);
    line(QStringLiteral("program"), plan.program);
    line(QStringLiteral("script"), plan.scriptName);
    line(QStringLiteral("engine"), engineName(plan.engine));
    line(QStringLiteral("jobs"), QString::number(plan.jobs));
    for (const SweepVariable &v : plan.variables) {
        QStringList values;
        for (double x : v.values) {
            values << formatValue(x);
        }
        // The unit only when there is one: plan.txt files without it still read alike.
        line(QStringLiteral("vary"),
             v.name + QLatin1Char('\t') + values.join(QLatin1Char(',')) +
                 (v.unit.isEmpty() ? QString() : QLatin1Char('\t') + v.unit));
    }
    for (const Quantity &q : plan.collect) {
        line(QStringLiteral("collect"), q.spec());
    }
    if (plan.keep != Keep::All) {
        line(QStringLiteral("keep"), keepName(plan.keep));
    }
    for (const auto &kv : slurmLines(plan.slurm)) {
        line(kv.first, kv.second);
    }
    return text + QLatin1String(TemplateLine) + QLatin1Char('\n') + plan.scriptTemplate;
}

SweepPlan parsePlan(const QString &text) {
    SweepPlan plan;
    qsizetype pos = 0;
    for (int line = 1;; ++line) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        const QString content = text.mid(pos, end < 0 ? -1 : end - pos);
        if (content == QLatin1String(TemplateLine)) {
            plan.scriptTemplate = end < 0 ? QString() : text.mid(end + 1);
            break;
        }
        if (end < 0) {
            throw badPlan(line, QStringLiteral("no \"template\" line"));
        }
        if (!readLine(plan, content.split(QLatin1Char('\t')), line)) {
            throw badPlan(line, QStringLiteral("unknown line \"%1\"").arg(content.left(40)));
        }
        pos = end + 1;
    }
    if (plan.solverFolder.isEmpty() || plan.program.isEmpty() || plan.scriptName.isEmpty()) {
        throw badPlan(1, QStringLiteral("solver-folder, program and script are needed"));
    }
    return plan;
}

} // namespace sweep
