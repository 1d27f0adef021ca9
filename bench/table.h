// The one table that `make bench` prints: a row per case, a column per engine, each peer's time
// beside the ratio of ours to it.
#pragma once

#include <string>
#include <vector>

enum Column : int {
  OursColumn = 0,       // our engine as built (the default walk)
  PlainWalkColumn = 1,  // our engine with the failure memo switched off, once it has a switch
  Pcre2Column = 2,
  Pcre2JitColumn = 3,
  StdRegexColumn = 4,
  TrueColumn = 5,  // a run of /bin/true, beside the whole runs of the tool
};
constexpr int ColumnCount = 6;
extern const char* const g_columnNames[ColumnCount];

struct TableRow {
  std::string name;
  double seconds[ColumnCount];  // per iteration; NaN where the row has no such measurement
  bool differs[ColumnCount];    // the engine's outcome on this text differs from ours
};

TableRow makeRow(std::string name);
void printTable(const std::vector<TableRow>& rows);
