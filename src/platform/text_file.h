#pragma once
// Whole-file I/O: text as the program's text areas need it, and the one
// atomic write every file the program writes goes through.

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

class QIODevice;

/// A file or folder name as messages show it: with the system's separator
/// (backslashes on Windows; unchanged elsewhere).
std::string shownName(const QString &fileName);

/// How far a write makes sure of its bytes before the file takes its name.
/// ToDisk: flushed, checked and synced to the disk (the user's files).
/// Checked: flushed and checked as written, not waited for on the disk: for
/// files a sweep can make again from its plan (a point's script and
/// materials copy, its outcome), where a sync per point costs more than the
/// point. Either way a failed write throws and leaves an existing file whole.
enum class WriteSync { ToDisk, Checked };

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
void writeWholeText(const QString &fileName, const QString &text,
                    WriteSync sync = WriteSync::ToDisk);

/// Writes a file atomically (QSaveFile): write is given the open temporary
/// file and says whether it wrote all; the file replaces fileName only once
/// every byte is flushed and synced without error (a full disk, a file-size
/// limit). A failed write leaves an existing file whole.
/// Throws OrvalisError "Unable to create file "<name>"".
void writeFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write);

/// The same with the whole content at hand.
void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         WriteSync sync = WriteSync::ToDisk);
