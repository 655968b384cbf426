#include "control/script_diagnosis.h"

#include <QFile>
#include <QRegularExpression>

std::optional<ErrorPlace> errorPlace(const QString &report) {
    // The file, when there is one, is a single word before "line".
    static const QRegularExpression pattern(QStringLiteral(R"(^Error: (?:(\S+) )?line (\d{1,9}):)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pattern.match(report);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const int line = m.captured(2).toInt();
    if (line < 1) {
        return std::nullopt;
    }
    return ErrorPlace{m.captured(1), line};
}

QStringList materialNames(const QString &materialsText) {
    QStringList names;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    for (const QString &line : materialsText.split(lineBreak)) {
        const QString code = line.left(line.indexOf(QLatin1Char('#')));
        const QStringList words = code.split(blanks, Qt::SkipEmptyParts);
        if (words.size() >= 2 &&
            (words[0].compare(QLatin1String("material"), Qt::CaseInsensitive) == 0 ||
             words[0].compare(QLatin1String("alloy"), Qt::CaseInsensitive) == 0)) {
            names.append(words[1]);
        }
    }
    return names;
}

QStringList materialNamesOfFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return materialNames(QString::fromUtf8(file.readAll()));
}
