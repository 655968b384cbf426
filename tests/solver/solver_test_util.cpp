#include "solver_test_util.h"

#include "contract/solver_contract.h"
#include "datafile/ch_datafile.h"
#include "overlap/orvalis_wfoverlap.h"

#include <fstream>
#include <sstream>

namespace solvertest {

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
    return readText(std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Output" /
                    SolverContract::MaterialsFile);
}

std::vector<double> Table::column(std::size_t c) const {
    std::vector<double> v;
    for (const auto &r : rows) {
        v.push_back(r.at(c));
    }
    return v;
}

// Read with Orvalis's own reader, exactly as the charts read it: what the
// solver writes must survive that reader whole.
Table readTable(const std::filesystem::path &p) {
    TChDataFile reader;
    reader.Init();
    reader.LoadFromFile(p.string(), std::string(1, TabDelimiter), DetectByHeader, 0);
    Table t;
    t.labels = reader.ChannelLabels;
    t.rows.assign(reader.DataBuf.begin(), reader.DataBuf.begin() + reader.XValues);
    t.badRows = reader.TextBuffer.size() - static_cast<std::size_t>(reader.HeaderLines) -
                static_cast<std::size_t>(reader.XValues);
    return t;
}

namespace {
// One wave-function column on the shared x column.
class Column : public TWFSeries {
public:
    Column(const std::vector<double> &x, const std::vector<double> &y) : x_(x), y_(y) {}
    int Count() const override { return static_cast<int>(y_.size()); }
    double XValue(int i) const override { return x_[static_cast<std::size_t>(i)]; }
    double YValue(int i) const override { return y_[static_cast<std::size_t>(i)]; }

private:
    const std::vector<double> &x_, &y_;
};
} // namespace

double overlap(const std::vector<double> &x, const std::vector<double> &a,
               const std::vector<double> &b) {
    return TWF_Overlap::CalcWF_Overlap(Column(x, a), Column(x, b));
}

} // namespace solvertest
