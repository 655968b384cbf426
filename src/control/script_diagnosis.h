#pragma once
// What the window reads from a solver's texts to help with scripts: where a
// status report puts the error, and the names a materials file defines.
// Plain text in, plain answers out; nothing here fails.

#include <QString>
#include <QStringList>
#include <optional>

/// The place an error line of a status report names: "Error: line 15: ..."
/// is line 15 of the script (file empty), "Error: materials.txt line 3: ..."
/// line 3 of that file.
struct ErrorPlace {
    QString file; ///< empty for the script
    int line = 0; ///< from 1
};

/// The place named by the first line of report that starts with "Error:"
/// and names a line; nullopt when there is none.
std::optional<ErrorPlace> errorPlace(const QString &report);

/// The names a materials file defines: the second word of every "material"
/// and "alloy" line, in file order ('#' starts a comment).
QStringList materialNames(const QString &materialsText);

/// materialNames of a file; none when it cannot be read, for the names only
/// help to read a script and their absence is no failure.
QStringList materialNamesOfFile(const QString &fileName);
