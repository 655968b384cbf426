#pragma once
// Whole-file I/O: text as the program's text areas need it, and the one
// atomic write every file the program writes goes through.

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

/// Reads a whole file's bytes as they are.
/// Throws OrvalisError "Unable to open file "<name>"".
QByteArray readWholeBytes(const QString &fileName);

/// Reads a whole file as UTF-8 and returns its lines joined by '\n'. CR LF,
/// LF and CR each end a line; a final line end adds no empty line.
/// Throws OrvalisError "Unable to open file "<name>"".
QString readWholeText(const QString &fileName);

/// Writes text (lines separated by '\n', as a text area gives them) as UTF-8
/// with CR LF between lines and no line break added after the last one.
/// Atomic: a failed write leaves an existing file whole.
/// Throws OrvalisError "Unable to create file "<name>"".
void writeWholeText(const QString &fileName, const QString &text);

/// Writes a file atomically (QSaveFile): write is given the open temporary
/// file and says whether it wrote all; the file replaces fileName only once
/// every byte is flushed and synced without error (a full disk, a file-size
/// limit). A failed write leaves an existing file whole.
/// Throws OrvalisError "Unable to create file "<name>"".
void writeFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write);

/// The same with the whole content at hand.
void writeFileAtomically(const QString &fileName, const QByteArray &bytes);
