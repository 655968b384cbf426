/*
 * Tests for files on disk and derives script names from paths by scanning the text alone.
 */
#include "control/solver_files.h"

#include <QFileInfo>

bool fileExists(const QString &fileName) {
    return QFileInfo(fileName).isFile();
}

QString ExtractFileNameEx(const QString &fileName) {
    qsizetype start = 0;
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) {
            start = i + 1;
            break;
        }
    }
    const QString name = fileName.mid(start);
    // Searched after the folder is cut off, so the dot in "a.b/run" removes nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
