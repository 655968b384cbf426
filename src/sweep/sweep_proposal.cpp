#include "sweep/sweep_proposal.h"

#include "sweep/sweep_plan.h"

#include <cmath>

namespace sweep {

namespace {
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char('+') || c == QLatin1Char('-');
}

std::optional<double> numberIn(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // C locale: the solver's own
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

QString identifierFrom(const QString &word) {
    QString name;
    for (QChar c : word) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            name += c;
        }
    }
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == QLatin1Char('_'))) {
        name.prepend(QLatin1String("v"));
    }
    return name;
}
struct Meaning {
    QString name, unit;
};

// What the number after the words before it means in our solver's script
// (its statements are listed in the manual's section "Script").
Meaning meaningOf(const QStringList &before) {
    if (before.isEmpty()) {
        return {QStringLiteral("value"), QString()};
    }
    const QString statement = before.front().toLower();
    const QString key = before.back().toLower();
    const auto at = before.size(); // the number's position in the statement
    if (statement == QLatin1String("layer") || statement == QLatin1String("lattice")) {
        if (key == QLatin1String("x")) {
            return {QStringLiteral("x"), QString()};
        }
        if (key == QLatin1String("nd") || key == QLatin1String("na")) {
            return {before.back().left(1).toUpper() + before.back().mid(1).toLower(),
                    QStringLiteral("cm^-3")};
        }
        if (statement == QLatin1String("layer") && at == 2) {
            return {QStringLiteral("W"), QStringLiteral("nm")};
        }
    }
    if (statement == QLatin1String("temperature") && at == 1) {
        return {QStringLiteral("T"), QStringLiteral("K")};
    }
    if (statement == QLatin1String("bias") && at == 1) {
        return {QStringLiteral("bias"), QStringLiteral("V")};
    }
    if (statement == QLatin1String("surface") && key == QLatin1String("schottky")) {
        return {QStringLiteral("barrier"), QStringLiteral("eV")};
    }
    if (statement == QLatin1String("mesh") && at == 1) {
        return {QStringLiteral("mesh"), QStringLiteral("nm")};
    }
    if (statement == QLatin1String("sheet")) {
        if (at == 1) {
            return {QStringLiteral("depth"), QStringLiteral("nm")};
        }
        if (at == 3) {
            return {QStringLiteral("sheet"), QStringLiteral("cm^-2")};
        }
    }
    return {identifierFrom(before.front()), QString()};
}

} // namespace

QString proposedRange(double value) {
    if (value == 0) {
        return QStringLiteral("-1:1:0.1");
    }
    const double lo = value / 2, hi = value * 2;
    const double raw = std::abs(hi - lo) / 15;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {2.0, 5.0, 10.0}) {
        if (raw >= m * power * 0.75) {
            step = m * power;
        }
    }
    // Whole steps that cover half to twice the value.
    const double start = std::floor(lo / step + 1e-9) * step;
    const double stop = std::ceil(hi / step - 1e-9) * step;
    const auto text = [](double v) { return QString::number(v, 'g', 12); };
    return text(start) + QLatin1Char(':') + text(stop) + QLatin1Char(':') +
           text(start <= stop ? step : -step);
}

std::optional<SweepProposal> proposeSweep(const QString &script, int start, int end) {
    if (start > end) {
        std::swap(start, end);
    }
    if (start < 0 || end > script.size() || start == end) {
        return std::nullopt;
    }
    const QString selected = script.mid(start, end - start);
    const auto value = numberIn(selected);
    if (!value) {
        return std::nullopt;
    }
    // Widen past the blanks; the number must not continue a longer word.
    while (start < end && script[start].isSpace()) {
        ++start;
    }
    while (end > start && script[end - 1].isSpace()) {
        --end;
    }
    if ((start > 0 && isWordChar(script[start - 1])) ||
        (end < script.size() && isWordChar(script[end]))) {
        return std::nullopt;
    }
    // (lastIndexOf from -1 would search from the end.)
    const qsizetype lineStart =
        start == 0 ? 0 : script.lastIndexOf(QLatin1Char('\n'), start - 1) + 1;
    const QString line = script.mid(lineStart, start - lineStart);
    const Meaning meaning =
        meaningOf(line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    QString name = meaning.name;
    const QStringList taken = placeholderNames(script);
    const QString base = name;
    for (int n = 2; taken.contains(name); ++n) {
        name = base + QString::number(n);
    }
    SweepProposal p;
    p.scriptTemplate =
        script.left(start) + QLatin1Char('{') + name + QLatin1Char('}') + script.mid(end);
    p.name = name;
    p.unit = meaning.unit;
    p.values = proposedRange(*value);
    return p;
}

} // namespace sweep
