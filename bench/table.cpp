// The table of results; see table.h.
#include "table.h"

#include <cmath>
#include <cstdio>

// The names follow Column's order; the static_assert checks only their count.
const char* const g_columnNames[ColumnCount] = {"ours",         "ours, plain walk", "PCRE2-16",
                                                "PCRE2-16 JIT", "std::wregex",      "/bin/true"};
static_assert(sizeof(g_columnNames) / sizeof(g_columnNames[0]) == ColumnCount, "a name for every column");

namespace {

// printf pads each cell to this width but does not cut it, so a longer cell pushes the rest of its
// row to the right.
constexpr int CellWidth = 17;

// Picks the largest unit whose scale the value reaches: 0.0042 s moves past ns and us, stops below
// s, and prints "4.2 ms". Values under 1 ns stay in ns.
std::string timeText(double seconds) {
  const struct {
    double scale;
    const char* unit;
  } units[] = {{1e-9, "ns"}, {1e-6, "us"}, {1e-3, "ms"}, {1, "s"}};
  int u = 0;
  while (u < 3 && seconds >= units[u + 1].scale) ++u;
  char text[32];
  std::snprintf(text, sizeof text, "%.3g %s", seconds / units[u].scale, units[u].unit);
  return text;
}

// A missing time prints "n/a" in the plain-walk column and "-" elsewhere. With ours at 2 ms and a
// peer at 1 ms whose outcome differs, the peer's cell reads "1 ms x2*". The ratio is left out when
// ours has no time.
std::string cellText(const TableRow& row, int column) {
  double seconds = row.seconds[column];
  if (std::isnan(seconds)) return column == PlainWalkColumn ? "n/a" : "-";
  std::string text = timeText(seconds);
  if (column == OursColumn || std::isnan(row.seconds[OursColumn])) return text;
  char ratio[24];
  std::snprintf(ratio, sizeof ratio, " x%.3g%s", row.seconds[OursColumn] / seconds, row.differs[column] ? "*" : "");
  return text + ratio;
}

}  // namespace

// Every time starts as NaN, so an unmeasured cell prints as missing; the {} zeroes differs.
TableRow makeRow(std::string name) {
  TableRow row{std::move(name), {}, {}};
  for (double& seconds : row.seconds) seconds = NAN;
  return row;
}

void printTable(const std::vector<TableRow>& rows) {
  // At least 4, so the "case" heading fits.
  size_t nameWidth = 4;
  for (const TableRow& row : rows) nameWidth = std::max(nameWidth, row.name.size());
  std::printf("\n%-*s", int(nameWidth), "case");
  for (const char* name : g_columnNames) std::printf("  %-*s", CellWidth, name);
  // The rule spans the name column plus, for each column, its two-space gap and its cell width.
  std::printf("\n%s\n", std::string(nameWidth + ColumnCount * (CellWidth + 2), '-').c_str());
  for (const TableRow& row : rows) {
    std::printf("%-*s", int(nameWidth), row.name.c_str());
    for (int column = 0; column < ColumnCount; ++column)
      std::printf("  %-*s", CellWidth, cellText(row, column).c_str());
    std::printf("\n");
  }
  std::printf(
      "\nTimes are wall-clock per iteration, the best of the repetitions when there are several. xR after a time:\n"
      "our time divided by that time (above 1: ours is slower). *: that engine's outcome differs from ours (see the\n"
      "set-up check above); PCRE2 gives up at its match limit where ours and std::wregex search on.\n"
      "ours, plain walk: our engine with the failure memo and the start filter switched off (searchTextWith,\n"
      "failureMemo and startFilter false).\n");
}
