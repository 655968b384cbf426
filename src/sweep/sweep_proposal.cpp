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
    const QString firstWord = line.simplified().section(QLatin1Char(' '), 0, 0);
    QString name = identifierFrom(firstWord.isEmpty() ? QStringLiteral("value") : firstWord);
    const QStringList taken = placeholderNames(script);
    const QString base = name;
    for (int n = 2; taken.contains(name); ++n) {
        name = base + QString::number(n);
    }
    SweepProposal p;
    p.scriptTemplate =
        script.left(start) + QLatin1Char('{') + name + QLatin1Char('}') + script.mid(end);
    p.name = name;
    p.values = proposedRange(*value);
    return p;
}

} // namespace sweep
