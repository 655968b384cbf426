#pragma once
// Whole-file text I/O as the program's text areas need it.

#include <QString>

/// Reads a whole file as UTF-8 and returns its lines joined by '\n'. CR LF,
/// LF and CR each end a line; a final line end adds no empty line.
/// Throws OrvalisError "Unable to open file "<name>"".
QString readWholeText(const QString &fileName);

/// Writes text (lines separated by '\n', as a text area gives them) as UTF-8
/// with CR LF between lines and no line break added after the last one.
/// Atomic: a failed write leaves an existing file whole.
/// Throws OrvalisError "Unable to create file "<name>"".
void writeWholeText(const QString &fileName, const QString &text);
