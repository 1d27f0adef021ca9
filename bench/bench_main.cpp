// The benchmarks: our engine on the system's own work beside PCRE2 and std::wregex, and whole
// runs of the tool beside /bin/true.
//
// Set-up first searches for the hardest adversarial line, checks that every peer finds the same
// whole-match span as ours on every text (and prints where it does not), tries the whole runs
// once, and prints the dialect probes. Then Google Benchmark times every cell, and the results
// come out as one table. Usage: quillmark-bench [google-benchmark flags] [path of the tool].
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "adversarial.h"
#include "cases.h"
#include "dialect.h"
#include "driver/options.h"
#include "input/item_line.h"
#include "support/fixed_clock.h"
#include "table.h"
#include "whole_run.h"

namespace {

constexpr Column kEngineColumns[EngineCount] = {OursColumn, Pcre2Column, Pcre2JitColumn, StdRegexColumn};

// Where each benchmark's time goes in the table: one benchmark can fill several cells (the run
// of /bin/true stands beside both whole runs).
struct Cell {
  size_t row;
  Column column;
};
std::multimap<std::string, Cell> g_cells;
std::vector<TableRow> g_rows;

size_t addRow(const std::string& name) {
  g_rows.push_back(makeRow(name));
  return g_rows.size() - 1;
}

template <typename Body>
void addBenchmark(const std::string& name, std::vector<Cell> cells, Body body) {
  for (const Cell& cell : cells) g_cells.insert({name, cell});
  benchmark::RegisterBenchmark(name.c_str(), body)->UseRealTime();
}

// Keeps the best time of each benchmark (over repetitions, when asked for) and prints a dot per
// result, so that the long wait shows progress.
class TableCollector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [first, last] = g_cells.equal_range(run.run_name.function_name);
      for (auto it = first; it != last; ++it) {
        double& cell = g_rows[it->second.row].seconds[it->second.column];
        if (!(cell <= seconds)) cell = seconds;  // also replaces NaN
      }
      std::fputc('.', stderr);
    }
  }
};

std::string units(size_t count) { return std::to_string(count) + " units"; }

// Our engine's plain walk (the failure memo and the start filter off) beside ours on one text, after checking it finds
// the same span.
void addPlainWalkCell(size_t row, const std::string& name, const PeerPatterns& patterns, const BenchText& text) {
  CompiledPattern compiled;
  compileWith(&compiled, Engine::Ours, patterns, false);
  const std::string memoised = spanText(searchFrom(&compiled, text, 0));
  const std::string plain = spanText(searchPlainWalk(&compiled, text));
  freeCompiled(&compiled);
  std::printf("  %s: ours, plain walk %s\n", name.c_str(),
              plain == memoised ? "agrees" : ("DIFFERS: " + plain).c_str());
  g_rows[row].differs[PlainWalkColumn] = plain != memoised;
  addBenchmark(name + " / ours, plain walk", {{row, PlainWalkColumn}}, [patterns, text](benchmark::State& state) {
    CompiledPattern compiled;
    compileWith(&compiled, Engine::Ours, patterns, false);
    for (auto _ : state) benchmark::DoNotOptimize(searchPlainWalk(&compiled, text));
    freeCompiled(&compiled);
  });
}

// One row of searches: the pattern in every engine and in our plain walk on one text, after
// checking the spans agree.
void addSearchRow(const std::string& name, const PeerPatterns& patterns, const BenchText& text) {
  size_t row = addRow(name);
  std::string ours;
  std::printf("  %s:", name.c_str());
  for (int e = 0; e < EngineCount; ++e) {
    CompiledPattern compiled;
    if (!compileWith(&compiled, Engine(e), patterns, false)) {
      std::printf(" %s refuses the pattern;", g_engineNames[e]);
      freeCompiled(&compiled);
      continue;
    }
    std::string span = spanText(outcomeFrom(&compiled, text, 0));
    freeCompiled(&compiled);
    if (e == 0) {
      ours = span;
      std::printf(" ours %s;", span.c_str());
    } else {
      std::printf(" %s %s;", g_engineNames[e], span == ours ? "agrees" : ("DIFFERS: " + span).c_str());
      g_rows[row].differs[kEngineColumns[e]] = span != ours;
    }
    addBenchmark(name + " / " + g_engineNames[e], {{row, kEngineColumns[e]}},
                 [patterns, text, e](benchmark::State& state) {
                   CompiledPattern compiled;
                   compileWith(&compiled, Engine(e), patterns, false);
                   for (auto _ : state) benchmark::DoNotOptimize(searchFrom(&compiled, text, 0));
                   freeCompiled(&compiled);
                 });
  }
  std::printf("\n");
  addPlainWalkCell(row, name, patterns, text);
}

void addCompileRow(const std::string& name, const PeerPatterns& patterns) {
  size_t row = addRow(name);
  for (int e = 0; e < EngineCount; ++e) {
    addBenchmark(name + " / " + g_engineNames[e], {{row, kEngineColumns[e]}}, [patterns, e](benchmark::State& state) {
      for (auto _ : state) {
        CompiledPattern compiled;
        compileWith(&compiled, Engine(e), patterns, false);
        freeCompiled(&compiled);
      }
    });
  }
}

// The option walk: ours is the option reader itself (compile, walk, release); each peer
// compiles, walks the same way and copies the text of each match into a string of its own, as
// the reader's group calls copy the letter and the value. The check compares the spans of every step, and where the
// reader leaves its pointer with where the walk ends.
void addOptionWalkRow(const BenchText& text) {
  const std::string name = "option walk, compile included (" + std::string(text.units.begin(), text.units.end()) + ")";
  size_t row = addRow(name);
  std::printf("  %s:", name.c_str());
  std::vector<Span> ours;
  for (int e = 0; e < EngineCount; ++e) {
    CompiledPattern compiled;
    compileWith(&compiled, Engine(e), g_optionPeers, true);
    std::vector<Span> steps = walkSpans(&compiled, text);
    freeCompiled(&compiled);
    std::string shown;
    for (Span step : steps) shown += spanText(step);
    if (e == 0) {
      ours = steps;
      std::printf(" ours %s;", shown.c_str());
    } else {
      bool same = steps.size() == ours.size();
      for (size_t i = 0; same && i < steps.size(); ++i)
        same = steps[i].start == ours[i].start && steps[i].end == ours[i].end;
      std::printf(" %s %s;", g_engineNames[e], same ? "agrees" : ("DIFFERS: " + shown).c_str());
      g_rows[row].differs[kEngineColumns[e]] = !same;
    }
  }
  const char16_t* rest = text.units.c_str();
  ReadOptions(&rest);
  long walkEnd = ours.empty() ? 0 : ours.back().end + (ours.back().end == ours.back().start ? 1 : 0);
  long readerEnd = rest ? rest - text.units.c_str() : long(text.units.size());
  std::printf(" the option reader stops at unit %ld, the walk at %ld%s\n", readerEnd, walkEnd,
              readerEnd == walkEnd ? "" : " (DIFFERS)");

  addBenchmark(name + " / ours", {{row, OursColumn}}, [text](benchmark::State& state) {
    for (auto _ : state) {
      const char16_t* rest = text.units.c_str();
      ReadOptions(&rest);
      benchmark::DoNotOptimize(rest);
    }
  });
  for (int e = 1; e < EngineCount; ++e) {
    addBenchmark(name + " / " + g_engineNames[e], {{row, kEngineColumns[e]}}, [text, e](benchmark::State& state) {
      for (auto _ : state) {
        CompiledPattern compiled;
        compileWith(&compiled, Engine(e), g_optionPeers, true);
        for (Span step : walkSpans(&compiled, text)) {
          std::u16string letterAndValue = text.units.substr(size_t(step.start), size_t(step.end - step.start));
          benchmark::DoNotOptimize(letterAndValue.data());
        }
        freeCompiled(&compiled);
      }
    });
  }
}

// The reader alone, and with the notes that the run keeps (the cautions' rules run on every line;
// a clean line must cost the same), and a line that raises cautions, with their texts made.
void addReaderRow(const std::u16string& line) {
  const std::string name = "ReadAppointmentInput, typical line";
  size_t row = addRow(name);
  addBenchmark(name + " / ours", {{row, OursColumn}}, [line](benchmark::State& state) {
    FixedClock clock;
    for (auto _ : state) {
      ItemInput item;
      benchmark::DoNotOptimize(ReadAppointmentInput(line.c_str(), &item, nullptr));
    }
  });
  const std::string noted = "ReadAppointmentInput with its notes, typical line";
  row = addRow(noted);
  addBenchmark(noted + " / ours", {{row, OursColumn}}, [line](benchmark::State& state) {
    FixedClock clock;
    for (auto _ : state) {
      ItemInput item;
      LineNotes notes;
      benchmark::DoNotOptimize(ReadAppointmentInput(line.c_str(), &item, &notes));
      benchmark::DoNotOptimize(notes.count);
    }
  });
  const std::string cautioned = "ReadAppointmentInput with its notes and their texts, \"2026-12-15 Meeting\"";
  row = addRow(cautioned);
  addBenchmark(cautioned + " / ours", {{row, OursColumn}}, [](benchmark::State& state) {
    FixedClock clock;
    for (auto _ : state) {
      ItemInput item;
      LineNotes notes;
      benchmark::DoNotOptimize(ReadAppointmentInput(u"2026-12-15 Meeting", &item, &notes));
      for (size_t i = 0; i < notes.count; ++i) benchmark::DoNotOptimize(CautionText(notes.cautions[i]));
    }
  });
}

// The shapes of line that cost our reading most per unit (found with a generator over line
// breaks, blanks, digits, dashes, at-signs, full-width forms and mixes of them): many short lines,
// so that every line start is tried. Each is timed as the tool reads a line (the option reader,
// then the appointment reader) at three lengths, to show its growth.
struct LineShape {
  const char* name;
  std::u16string unit;  // repeated up to the length
};
const LineShape kLineShapes[] = {
    {"blank, LF", u" \n"},
    {"blank, CR, LF", u" \r\n"},
    {"\"1-2 s@R 3\", LF", u"1-2 s@R 3\n"},
    {"\"\uFF11\uFF0D\uFF12 s\uFF20R 3\", CR, LF", u"\uFF11\uFF0D\uFF12 s\uFF20R 3\r\n"},
    {"\"a\", LF", u"a\n"},
};

std::u16string repeatTo(const std::u16string& unit, size_t length) {
  std::u16string line;
  line.reserve(length + unit.size());
  while (line.size() < length) line += unit;
  line.resize(length);
  return line;
}

void addShapeRows() {
  for (const LineShape& shape : kLineShapes) {
    for (size_t length : {size_t{10000}, size_t{100000}, size_t{1000000}}) {
      const std::string name = "reading a line of " + units(length) + ": " + shape.name + " repeated";
      size_t row = addRow(name);
      std::u16string line = repeatTo(shape.unit, length);
      addBenchmark(name + " / ours", {{row, OursColumn}}, [line](benchmark::State& state) {
        FixedClock clock;
        for (auto _ : state) {
          const char16_t* rest = line.c_str();
          ReadOptions(&rest);
          ItemInput item;
          benchmark::DoNotOptimize(ReadAppointmentInput(rest, &item, nullptr));
        }
      });
    }
  }
}

struct WholeRun {
  const char* name;
  std::vector<std::string> arguments;
  int status;                    // the exit status the run should end with
  long items;                    // how many items it should store in the vdir; -1: not counted
  const char* lang = "C.UTF-8";  // LANG: the texts as written, or a language with a catalogue
};

// The arguments of a line of the given length: the shape in pieces of at most 100,000 bytes (the
// system's limit for one argument is 128 KiB), which the tool joins with blanks.
std::vector<std::string> argumentsOf(const std::string& unit, size_t length) {
  std::vector<std::string> arguments;
  const size_t pieces = (length + 99999) / 100000;
  for (size_t n = 0; n < pieces; ++n) {
    std::string piece;
    while (piece.size() + unit.size() <= 100000 - 1 && piece.size() + unit.size() <= length / pieces) piece += unit;
    arguments.push_back(piece);
  }
  return arguments;
}

// The whole runs, each in its surroundings; items counts the vdir's files (-1: not counted, for
// runs whose items go into evolution-data-server or Akonadi).
void addWholeRunRows(const RunPlace& place, const RunPlace& declining, const RunPlace& edsPlace,
                     const RunPlace& edsMissingPlace, const RunPlace& akonadiPlace, const std::string& tool) {
  struct PlacedRun {
    WholeRun run;
    const RunPlace* place;
  };
  const PlacedRun runs[] = {
      {{"whole run, refused line", {"Review@Room", "A"}, 1, 0}, &place},
      // Beside the row above, the cost of choosing the language and reading its catalogue.
      {{"whole run, refused line, LANG=en_US.UTF-8", {"Review@Room", "A"}, 1, 0, "en_US.UTF-8"}, &place},
      {{"whole run, refused line, LANG=ja_JP.UTF-8", {"Review@Room", "A"}, 1, 0, "ja_JP.UTF-8"}, &place},
      // A line read and told, nothing stored: a clean line, and one with two cautions.
      {{"whole run, --dry-run, typical line", {"--dry-run", "06121430-1600", "Meeting@Room3"}, 0, 0}, &place},
      {{"whole run, --dry-run, line with cautions", {"--dry-run", "2026-12-15", "Meeting"}, 0, 0}, &place},
      {{"whole run, answered No (/c, answer n)", {"/c", "06121430-1600", "Meeting@Room3"}, 0, 0}, &declining},
      {{"whole run, stores an item into a vdir (/c, answer y)", {"/c", "06121430-1600", "Meeting@Room3"}, 0, 1},
       &place},
      // Beside the row above: no question, and so only the item, its history line and the tool.
      {{"whole run, stores an item into a vdir and its history line", {"06121430-1600", "Meeting@Room3"}, 0, 1},
       &place},
      {{"whole run, stores an item into a vdir (/c, answer y), LANG=en_US.UTF-8",
        {"/c", "06121430-1600", "Meeting@Room3"},
        0,
        1,
        "en_US.UTF-8"},
       &place},
      {{"whole run, evolution-data-server: no such source", {"06121430-1600", "Meeting@Room3"}, 1, -1},
       &edsMissingPlace},
      {{"whole run, stores an item into evolution-data-server", {"06121430-1600", "Meeting@Room3"}, 0, -1}, &edsPlace},
      {{"whole run, stores an item into Akonadi", {"06121430-1600", "Meeting@Room3"}, 0, -1}, &akonadiPlace},
      {{"whole run, 10^6 units: blank, LF repeated", argumentsOf(" \n", 1000000), 0, 1}, &place},
      {{"whole run, 10^6 units: \"1-2 s@R 3\", LF repeated", argumentsOf("1-2 s@R 3\n", 1000000), 1, 0}, &place},
  };
  std::vector<Cell> trueCells;
  for (const PlacedRun& placed : runs) {
    const WholeRun& run = placed.run;
    const RunPlace& where = *placed.place;
    size_t row = addRow(run.name);
    trueCells.push_back({row, TrueColumn});
    const RunPlace runPlace = withLanguage(where, run.lang);
    long before = storedItems(place);
    int status = runProgram(runPlace, tool, run.arguments);
    long stored = storedItems(place) - before;
    bool expected = status == run.status && (run.items < 0 || stored == run.items);
    std::printf("  %s: exit status %d, %ld item(s) stored in the vdir", run.name, status, stored);
    if (!expected)
      std::printf("  (UNEXPECTED: status %d and %ld item(s) wanted; timed as it is)", run.status, run.items);
    std::printf("\n");
    addBenchmark(std::string(run.name) + " / ours", {{row, OursColumn}},
                 [runPlace, tool, run](benchmark::State& state) {
                   for (auto _ : state) benchmark::DoNotOptimize(runProgram(runPlace, tool, run.arguments));
                 });
  }
  // --undo, answered y: each timed run takes back the item that an untimed run stored just before.
  const std::vector<std::string> stored = {"06121430-1600", "Meeting@Room3"};
  const char* undoName = "whole run, --undo of the last item (answer y)";
  const size_t undoRow = addRow(undoName);
  trueCells.push_back({undoRow, TrueColumn});
  const long before = storedItems(place);
  const int storedStatus = runProgram(place, tool, stored);
  const int undoStatus = runProgram(place, tool, {"--undo"});
  const long left = storedItems(place) - before;
  std::printf("  %s: exit status %d, %ld item(s) left in the vdir", undoName, undoStatus, left);
  if (storedStatus != 0 || undoStatus != 0 || left != 0) std::printf("  (UNEXPECTED: status 0 and no item wanted)");
  std::printf("\n");
  addBenchmark(std::string(undoName) + " / ours", {{undoRow, OursColumn}},
               [place, tool, stored](benchmark::State& state) {
                 for (auto _ : state) {
                   state.PauseTiming();
                   runProgram(place, tool, stored);
                   state.ResumeTiming();
                   benchmark::DoNotOptimize(runProgram(place, tool, {"--undo"}));
                 }
               });
  addBenchmark("whole run / true", trueCells, [&place](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(runProgram(place, "/bin/true", {}));
  });
}

// The first item into an evolution-data-server that this run starts (D-Bus activation of the
// registry and the calendar factory included), timed once.
void printFirstEdsRun(const RunPlace& edsPlace, const std::string& tool) {
  const auto start = std::chrono::steady_clock::now();
  const int status = runProgram(edsPlace, tool, {"06121430-1600", "Meeting@Room3"});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("  first item into a freshly started evolution-data-server: exit status %d, %.1f ms\n", status,
              took.count() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the set-up takes a while: show each line as it comes
  const std::string tool = argc > 1 ? argv[1] : QM_TOOL_PATH;

  std::printf(
      "Adversarial item lines: each family grown until one search by our plain walk takes %.1f s or its walk would "
      "pass\n"
      "the depth limit (%d); beyond, time ~ k^p with p fitted to the sizes measured.\n",
      AdversarialBudgetSeconds, MaxMatchDepth);
  std::printf("  %-26s %21s %21s %12s %6s %16s\n", "family", "at the depth limit", "largest measured", "time", "p",
              "projected time");
  const std::vector<AdversarialLine> adversarial = searchAdversarialLines();
  for (const AdversarialLine& line : adversarial) {
    std::printf("  %-26s k = %5d, %5zu units k = %5d, %5zu units %9.3f ms %6.1f %14.1f s\n", line.shape.c_str(),
                line.depthScale, line.depthLength, line.scale, line.line.size(), line.seconds * 1e3, line.growth,
                line.projectedSeconds);
  }
  const AdversarialLine& worst = adversarial.front();
  const AdversarialLine digitRuns = digitRunsAtDepthLimit();

  std::printf("\nSet-up check: the whole-match span each peer finds, against ours\n");
  addCompileRow("compile ItemLinePattern", g_itemLinePeers);
  const std::u16string blanks = std::u16string(200, u' ') + u"@x y";
  addSearchRow("typical line (" + units(std::u16string(TypicalLine).size()) + ")", g_itemLinePeers,
               makeText(TypicalLine));
  addSearchRow("long line (" + units(longLine().size()) + ")", g_itemLinePeers, makeText(longLine()));
  addSearchRow("adversarial: 200 blanks, \"@x y\" (" + units(blanks.size()) + ")", g_itemLinePeers, makeText(blanks));
  addSearchRow("adversarial: " + digitRuns.shape + " at the limit (" + units(digitRuns.line.size()) + ")",
               g_itemLinePeers, makeText(digitRuns.line));
  addSearchRow("adversarial: " + worst.shape + " (" + units(worst.line.size()) + ")", g_itemLinePeers,
               makeText(worst.line));
  addOptionWalkRow(makeText(OptionLine));
  addReaderRow(TypicalLine);
  addShapeRows();
  RunPlace place = makeRunPlace();
  PrivateBus bus;
  if (!startPrivateBus(place, &bus)) std::printf("  (no private session bus: the evolution-data-server rows fail)\n");
  RunPlace declining = place;
  declining.answerFile = place.scratch + "/answer-no";
  std::ofstream(declining.answerFile) << "n\n";
  const RunPlace edsPlace = edsRunPlace(place, bus, "");
  const RunPlace edsMissingPlace = edsRunPlace(place, bus, "no such calendar");
  printFirstEdsRun(edsPlace, tool);
  RunPlace akonadiPlace = place;
  if (!startAkonadi(place, bus, tool, &akonadiPlace)) std::printf("  (Akonadi did not start: its row fails)\n");
  addWholeRunRows(place, declining, edsPlace, edsMissingPlace, akonadiPlace, tool);

  printDialectProbes();

  std::fprintf(stderr, "\nTiming");
  TableCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::fprintf(stderr, "\n");
  stopPrivateBus(bus);
  removeRunPlace(place);

  printTable(g_rows);
  std::printf("Digit runs at the depth limit: %s with k = %d, %zu units, %.3f s for one search by our plain walk.\n",
              digitRuns.shape.c_str(), digitRuns.scale, digitRuns.line.size(), digitRuns.seconds);
  std::printf(
      "Worst family: %s, measured %.3f s at %zu units; projected about %.0f s at the depth limit (%zu units).\n",
      worst.shape.c_str(), worst.seconds, worst.line.size(), worst.projectedSeconds, worst.depthLength);
  benchmark::Shutdown();
  return 0;
}
