#include "solver_test_util.h"

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>

namespace solvertest {

ScratchFolder::ScratchFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("orvalis_solver_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeText(const std::filesystem::path &p, const std::string &text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string readText(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string workspaceMaterials() {
    return readText(std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Output" / "materials.txt");
}

std::vector<double> Table::column(std::size_t c) const {
    std::vector<double> v;
    for (const auto &r : rows)
        v.push_back(r.at(c));
    return v;
}

namespace {
std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            f.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}
} // namespace

Table readTable(const std::filesystem::path &p) {
    Table t;
    std::istringstream in(readText(p));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        const auto fields = splitTabs(line);
        if (first) {
            t.labels = fields;
            first = false;
            continue;
        }
        std::vector<double> row;
        for (const auto &f : fields) {
            double v = 0;
            const auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
            if (ec == std::errc() && ptr == f.data() + f.size())
                row.push_back(v);
        }
        if (row.size() == t.labels.size())
            t.rows.push_back(row);
        else
            ++t.badRows;
    }
    return t;
}

double overlap(const std::vector<double> &x, const std::vector<double> &a,
               const std::vector<double> &b) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        sum += (x[i + 1] - x[i]) * ((a[i] + a[i + 1]) * 0.5) * ((b[i] + b[i + 1]) * 0.5);
    return sum;
}

} // namespace solvertest
