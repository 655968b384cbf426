#pragma once
// Helpers for the solver tests: a scratch folder, whole-file I/O, result
// tables read the way Orvalis reads them, and the overlap sum it computes.

#include "plain_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace solvertest {

/// A TempDir with the path arithmetic the solver tests use.
class ScratchFolder {
public:
    ScratchFolder() : path_(dir_.path()) {}
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    /// The file of script `name` with one of SolverContract's suffixes.
    std::filesystem::path file(const std::string &name, const char *suffix) const {
        return path_ / (name + suffix);
    }

private:
    TempDir dir_;
    std::filesystem::path path_;
};

void writeText(const std::filesystem::path &p, const std::string &text);
std::string readText(const std::filesystem::path &p);

/// The workspace template's materials.txt.
std::string workspaceMaterials();

/// A result table as Orvalis's reader takes it: labels, the rows it keeps.
struct Table {
    std::vector<std::string> labels;
    std::vector<std::vector<double>> rows;
    std::size_t badRows = 0; ///< lines after the labels that the reader dropped
    std::vector<double> column(std::size_t c) const;
};
Table readTable(const std::filesystem::path &p);

/// Sum over intervals of dx * mean(a) * mean(b), as the overlap report does.
double overlap(const std::vector<double> &x, const std::vector<double> &a,
               const std::vector<double> &b);

} // namespace solvertest
