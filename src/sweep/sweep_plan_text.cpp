#include "sweep/sweep_plan.h"

#include "platform/orvalis_error.h"

namespace sweep {

namespace {
constexpr char TemplateLine[] = "template";

OrvalisError badPlan(int line, const QString &why) {
    return OrvalisError(
        QStringLiteral("Not a sweep plan: line %1: %2").arg(line).arg(why).toStdString());
}

QString engineName(EngineKind kind) {
    return kind == EngineKind::Slurm ? QStringLiteral("slurm") : QStringLiteral("local");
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
        if (value != QLatin1String("local") && value != QLatin1String("slurm"))
            throw badPlan(line, QStringLiteral("unknown engine \"%1\"").arg(value));
        plan.engine = value == QLatin1String("slurm") ? EngineKind::Slurm : EngineKind::Local;
    } else if (key == QLatin1String("jobs")) {
        bool ok = false;
        plan.jobs = value.toInt(&ok);
        if (!ok || plan.jobs < 0)
            throw badPlan(line, QStringLiteral("bad jobs \"%1\"").arg(value));
    } else if (key == QLatin1String("vary")) {
        if (f.size() != 3 || !isPlaceholderName(f[1]))
            throw badPlan(line, QStringLiteral("write vary<TAB>name<TAB>values"));
        try {
            plan.variables.push_back({f[1], parseValues(f[2])});
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else if (key == QLatin1String("collect")) {
        try {
            plan.collect.push_back(Quantity::parse(value));
        } catch (const OrvalisError &e) {
            throw badPlan(line, QString::fromStdString(e.what()));
        }
    } else {
        return false;
    }
    return true;
}
} // namespace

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
        for (double x : v.values)
            values << formatValue(x);
        line(QStringLiteral("vary"), v.name + QLatin1Char('\t') + values.join(QLatin1Char(',')));
    }
    for (const Quantity &q : plan.collect)
        line(QStringLiteral("collect"), q.spec());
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
        if (end < 0)
            throw badPlan(line, QStringLiteral("no \"template\" line"));
        if (!readLine(plan, content.split(QLatin1Char('\t')), line))
            throw badPlan(line, QStringLiteral("unknown line \"%1\"").arg(content.left(40)));
        pos = end + 1;
    }
    if (plan.solverFolder.isEmpty() || plan.program.isEmpty() || plan.scriptName.isEmpty())
        throw badPlan(1, QStringLiteral("solver-folder, program and script are needed"));
    return plan;
}

} // namespace sweep
