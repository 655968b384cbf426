#include "platform/text_file.h"

#include "platform/native_file.h"
#include "platform/orvalis_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

std::string shownName(const QString &fileName) {
    return QDir::toNativeSeparators(fileName).toStdString();
}

QByteArray readWholeBytes(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw openError(shownName(fileName));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw openError(shownName(fileName));
    }
    return bytes;
}

QString readWholeText(const QString &fileName) {
    const QByteArray bytes = readWholeBytes(fileName);

    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // Normalise every line end to '\n'; a final line end adds no line.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
        } else {
            out += c;
        }
    }
    if (out.endsWith(QLatin1Char('\n'))) {
        out.chop(1);
    }
    return out;
}

void writeWholeText(const QString &fileName, const QString &text, WriteSync sync) {
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    writeFileAtomically(fileName, crlf.toUtf8(), sync);
}

namespace {

// QSaveFile::commit() renames even when the final flush of its write buffer
// fails (a full disk left a 0-byte file in place of a user's script and said
// nothing): everything is flushed, checked and on disk before the commit.
bool flushedToDisk(QSaveFile &file) {
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        return false;
    }
    return syncToDisk(file.handle());
}

} // namespace

void writeFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write) {
    QSaveFile file(fileName);
    // Not committed, the temporary file goes with the QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || !write(file) || !flushedToDisk(file) ||
        !file.commit()) {
        throw createError(shownName(fileName));
    }
}

void writeFileAtomically(const QString &fileName, const QByteArray &bytes, WriteSync sync) {
    if (sync == WriteSync::ToDisk) {
        writeFileAtomically(
            fileName, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
        return;
    }
    // QSaveFile always syncs on commit: a checked write of our own to a
    // temporary name in the same folder, then the rename.
    const QString part = fileName + QStringLiteral(".part");
    QFile file(part);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size() && file.flush() &&
                   file.error() == QFileDevice::NoError;
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written || !replaceFile(part, fileName)) {
        QFile::remove(part);
        throw createError(shownName(fileName));
    }
}
