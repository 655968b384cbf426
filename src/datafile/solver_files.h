#pragma once
// The names exchanged with the solver: every file is the solver folder (ending
// with the separator) + the script's base name + one fixed suffix.

#include <string>

namespace SolverFiles {
inline constexpr char ScriptCopy[] = ".txt";
inline constexpr char Status[] = "_status.txt";
inline constexpr char StatesStatus[] = "_st_status.txt";
inline constexpr char Out[] = "_Out.txt";
inline constexpr char StatesOut[] = "_st_Out.txt";
inline constexpr char Wave[] = "_Wave.txt";
inline constexpr char StatesWave[] = "_st_Wave.txt";
inline constexpr char Materials[] = "materials.txt";
} // namespace SolverFiles

inline std::string solverFileName(const std::string &poissonPath, const std::string &scriptName,
                                  const char *suffix) {
    return poissonPath + scriptName + suffix;
}
