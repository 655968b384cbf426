#pragma once
// The shown series of a chart as a text table for other programs, written so
// that our own table reader (TChDataFile) reads every number back bit-exact.
// Plain C++: no Qt, nothing throws but std::bad_alloc.

#include <string>
#include <vector>

/// One series: its title and its points in insertion order. The vectors are
/// borrowed and must outlive the call.
struct DataTableColumn {
    std::string title;
    const std::vector<double> *xs;
    const std::vector<double> *ys;
};

/// The shortest text that reads back as the same double: "nan" for every
/// NaN, "inf" and "-inf", "-0" for negative zero.
std::string roundTripNumber(double value);

/// A header line (xTitle, then the column titles), then one row per x value:
/// x, then one field per column. When every column has the same x values in
/// the same order, the rows follow that order. Otherwise the columns are
/// merged on the union of their x values, ascending (NaN last); a column
/// without a point at that x holds the reader's filler "+Inf" there, which
/// the chart leaves out when it loads the table.
///
/// Fields are separated by delimiter. Titles lose the delimiter and line
/// breaks (blanks instead); an empty title becomes "column N" and a title
/// the reader would take for a number is quoted, so that the header stays
/// the header. Lines end in CR LF, the last one without.
std::string dataTableText(const std::string &xTitle, const std::vector<DataTableColumn> &columns,
                          char delimiter);
