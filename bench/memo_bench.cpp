// The text area under a long capture and a large load, with its real Qt view
// attached (offscreen), as the program drives it:
//  - append: 64 MiB arriving in pieces of 64 bytes to 4 KiB of short CR LF
//    lines, each piece followed by caret to the end, scroll and the paint;
//    what one arrival costs near 0, 10 and 60 MiB of text, and MB/s overall;
//    once copied in, once as received (shares of the chunks read into);
//  - load: the whole text replaced by a 100 MiB capture text, beside the time
//    `cat FILE >/dev/null` takes for the same file, then arrivals at 100 MiB;
//  - memory: peak resident size beside the text's size;
//  - lookups: what a line's start and length, the line of a byte, a click
//    and Up or Down cost in the loaded text, in its short lines;
//  - widths: the longest line measured again after an edit in a 100 MiB
//    tab-separated text, and the same lookups in its longer lines.
// Each part runs in a process of its own so that its peak is its own.
//
//   omvi_bench_memo [append|received|load|widths]      (all by default;
//                                                      append runs both kinds)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ThreadCounters.h"
#include "system/SharedBytes.h"
#include "testbed/ScratchFolder.h"
#include "text/TextBuffer.h"
#include "text/TextSelection.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"
#include "ui/qt/QtNative.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Measurement lines as an instrument sends them, 12 to 40 bytes each.
std::string MeasurementLines(std::size_t bytes, std::mt19937& random) {
  std::string text;
  text.reserve(bytes + 64);
  char line[64];
  for (unsigned n = 0; text.size() < bytes; ++n) {
    const int len = std::snprintf(line, sizeof line, "%07u;%+.*f;V\r\n", n, static_cast<int>(random() % 20),
                                  (random() % 200000) / 1000.0 - 100);
    text.append(line, static_cast<std::size_t>(len));
  }
  text.resize(bytes);
  return text;
}

struct Arrival {
  std::size_t textBefore;
  double memo;   // Append + CaretToEnd + ScrollCaret
  double total;  // and the paint
};

void PrintArrivalHeader(const char* what) {
  std::printf("  %-30s %21s %21s %7s\n", what, "memo alone, us", "with the paint, us", "count");
  std::printf("  %-30s %10s %10s %10s %10s\n", "", "median", "p99", "median", "p99");
}

void PrintArrivals(const char* label, const std::vector<Arrival>& arrivals, std::size_t fromBytes) {
  std::vector<double> memo;
  std::vector<double> total;
  for (const Arrival& a : arrivals) {
    if (a.textBefore >= fromBytes && a.textBefore < fromBytes + kMiB) {
      memo.push_back(a.memo * 1e6);
      total.push_back(a.total * 1e6);
    }
  }
  if (memo.empty()) return;
  std::sort(memo.begin(), memo.end());
  std::sort(total.begin(), total.end());
  const std::size_t n = memo.size();
  std::printf("  %-30s %10.1f %10.1f %10.1f %10.1f %7zu\n", label, memo[n / 2], memo[n * 99 / 100], total[n / 2],
              total[n * 99 / 100], n);
}

struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

// The window's text area on a shown form, as the program has it.
struct Window {
  Window() {
    form.SetFont("MS Sans Serif", 8);
    form.SetClientSize(571, 494);
    memo.SetBounds(8, 8, 553, 425);
    static_cast<QAbstractScrollArea*>(memo.native().widget)->viewport()->installEventFilter(&counter);
    form.Show();
    QApplication::processEvents();
  }
  // What the program does at every arrival, then the paint it leads to.
  template <class Bytes>
  Arrival Arrive(const Bytes& bytes) {
    Arrival a{memo.Buffer().Size(), 0, 0};
    const auto t0 = Clock::now();
    memo.Append(bytes);
    memo.CaretToEnd();
    memo.ScrollCaret();
    const auto t1 = Clock::now();
    QApplication::processEvents();
    a.memo = Seconds(t1 - t0);
    a.total = Seconds(Clock::now() - t0);
    return a;
  }
  TForm form;
  TMemo memo{&form};
  PaintCounter counter;
};

// Pieces of 64 bytes to 4 KiB cut from a pool of lines, wherever they fall.
struct Pieces {
  explicit Pieces(std::mt19937& r) : random(r), pool(MeasurementLines(4 * kMiB, r)) {}
  std::string_view Next() {
    const std::size_t size = 64 + random() % (4096 - 64 + 1);
    if (at + size > pool.size()) at = 0;
    const std::string_view piece(pool.data() + at, size);
    at += size;
    return piece;
  }
  std::mt19937& random;
  std::string pool;
  std::size_t at = 0;
};

// Received bytes as the serial side hands them over: shares of 64 KiB chunks
// that the bytes are read into. The read into the chunk is the kernel's copy
// and not timed.
struct Receiver {
  SharedBytes Receive(std::string_view bytes) {
    if (!chunk || chunk->Room() < bytes.size()) chunk = std::make_unique<ByteChunk>(std::size_t{64} << 10);
    bytes.copy(chunk->Free(), bytes.size());
    return chunk->Publish(bytes.size());
  }
  std::unique_ptr<ByteChunk> chunk;
};

void AppendPart(int argc, char** argv, bool received) {
  QApplication app(argc, argv);
  std::mt19937 random(1);
  Pieces pieces(random);
  Receiver receiver;
  Window window;
  const double baseline = ResidentMiB(getpid());

  const std::size_t total = 64 * kMiB;
  std::vector<Arrival> arrivals;
  arrivals.reserve(total / 1000);
  const auto start = Clock::now();
  double memoSeconds = 0;
  while (window.memo.Buffer().Size() < total) {
    arrivals.push_back(received ? window.Arrive(receiver.Receive(pieces.Next())) : window.Arrive(pieces.Next()));
    memoSeconds += arrivals.back().memo;
  }
  const double elapsed = Seconds(Clock::now() - start);
  const double text = static_cast<double>(window.memo.Buffer().Size()) / kMiB;

  std::printf("append%s: %.0f MiB in %zu arrivals of 64 B..4 KiB of CR LF lines%s\n", received ? ", received" : "",
              text, arrivals.size(), received ? ", shares of 64 KiB chunks" : ", copied");
  PrintArrivalHeader("one arrival, text at");
  PrintArrivals("0 MiB", arrivals, 0);
  PrintArrivals("10 MiB", arrivals, 10 * kMiB);
  PrintArrivals("60 MiB", arrivals, 60 * kMiB);
  std::printf("  overall: %.1f MB/s with the paints (%ld), %.1f MB/s for the memo alone\n", text * kMiB / 1e6 / elapsed,
              window.counter.paints, text * kMiB / 1e6 / memoSeconds);
  const double peak = PeakResidentMiB();
  std::printf("memory, append%s: toolkit and window %.0f MiB; peak %.0f MiB; (peak - toolkit) / text = %.2f\n",
              received ? ", received" : "", baseline, peak, (peak - baseline) / text);
  std::fflush(stdout);
}

void AppendCopiesPart(int argc, char** argv) { AppendPart(argc, argv, false); }
void AppendReceivedPart(int argc, char** argv) { AppendPart(argc, argv, true); }

double Nanoseconds(Clock::duration d, std::size_t count) {
  return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(count);
}

// What painting, clicks and the caret keys ask of the text, at random places.
void PrintLookups(TextBuffer text) {
  std::mt19937_64 random(3);
  constexpr std::size_t kCount = 200000;
  const std::size_t lines = text.LineCount();
  std::size_t sink = 0;
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::size_t line = random() % lines;
    sink += text.LineStart(line) + text.LineLength(line);
  }
  const double startAndLength = Nanoseconds(Clock::now() - t0, kCount);
  t0 = Clock::now();
  for (std::size_t i = 0; i < kCount; ++i) sink += text.LineOf(random() % (text.Size() + 1));
  const double lineOf = Nanoseconds(Clock::now() - t0, kCount);
  t0 = Clock::now();
  for (std::size_t i = 0; i < kCount; ++i) sink += text.CellAt(random() % lines, random() % 100).pos;
  const double click = Nanoseconds(Clock::now() - t0, kCount);
  TextSelection selection(text);
  selection.SetCaret(text.LineStart(lines / 2) + 5);
  t0 = Clock::now();
  for (std::size_t i = 0; i < kCount; ++i) {
    selection.Move(i / 64 % 2 ? TextSelection::Motion::Up : TextSelection::Motion::Down);
  }
  const double upDown = Nanoseconds(Clock::now() - t0, kCount);
  std::printf("  lookups, ns each: LineStart + LineLength %.0f, LineOf %.0f, click (CellAt) %.0f, Up/Down %.0f%s\n",
              startAndLength, lineOf, click, upDown, sink == 1 ? " " : "");
}

void LoadPart(int argc, char** argv) {
  QApplication app(argc, argv);
  std::mt19937 random(2);
  Window window;
  const double baseline = ResidentMiB(getpid());

  // The capture file, written piece by piece so that the benchmark holds no
  // copy of it before the read.
  const std::size_t fileBytes = 100 * kMiB;
  const ScratchFolder scratch(ScratchFolder::Current::Stay);
  const fs::path file = scratch / "capture.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t written = 0; written < fileBytes; written += 4 * kMiB) {
      const std::string piece = MeasurementLines(std::min(4 * kMiB, fileBytes - written), random);
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  // What this machine charges for memory no one has touched yet: the text
  // area needs as much for the text, cat needs none.
  double freshSeconds = 0;
  {
    const auto t0 = Clock::now();
    const auto fresh = std::make_unique<char[]>(fileBytes);
    freshSeconds = Seconds(Clock::now() - t0);
  }
  const std::string cat = "cat '" + file.string() + "' >/dev/null";
  double catSeconds = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    if (std::system(cat.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
    catSeconds = std::min(catSeconds, Seconds(Clock::now() - t0));
  }

  auto t0 = Clock::now();
  auto text = std::make_unique<std::string>(fileBytes, '\0');
  {
    std::ifstream in(file, std::ios::binary);
    in.read(text->data(), static_cast<std::streamsize>(fileBytes));
  }
  const double readSeconds = Seconds(Clock::now() - t0);
  fs::remove(file);

  t0 = Clock::now();
  window.memo.SetText(*text);
  window.memo.CaretToEnd();
  window.memo.ScrollCaret();
  QApplication::processEvents();
  const double loadSeconds = Seconds(Clock::now() - t0);
  const double peakWithSource = PeakResidentMiB();
  t0 = Clock::now();
  window.memo.SetText(*text);
  window.memo.CaretToEnd();
  window.memo.ScrollCaret();
  QApplication::processEvents();
  const double againSeconds = Seconds(Clock::now() - t0);
  text.reset();
  const double afterLoad = ResidentMiB(getpid());

  Pieces pieces(random);
  std::vector<Arrival> arrivals;
  while (arrivals.size() < 2000) arrivals.push_back(window.Arrive(pieces.Next()));

  const double mib = static_cast<double>(fileBytes) / kMiB;
  std::printf("load: %.0f MiB capture text, %zu lines\n", mib, window.memo.Buffer().LineCount());
  std::printf("  %-36s %8.1f ms\n", "cat FILE >/dev/null (best of 3)", catSeconds * 1e3);
  std::printf("  %-36s %8.1f ms\n", "read the file into memory", readSeconds * 1e3);
  std::printf("  %-36s %8.1f ms  = %.2f x cat\n", "SetText + caret to end + first paint", loadSeconds * 1e3,
              loadSeconds / catSeconds);
  std::printf("  %-36s %8.1f ms  = %.2f x cat\n", "the same again, memory reused", againSeconds * 1e3,
              againSeconds / catSeconds);
  std::printf("  %-36s %8.1f ms  = %.2f x cat\n", "fresh memory for it (zeroed new[])", freshSeconds * 1e3,
              freshSeconds / catSeconds);
  PrintArrivalHeader("one arrival, text at");
  PrintArrivals("100 MiB", arrivals, fileBytes);
  PrintLookups(window.memo.Buffer());
  std::printf(
      "memory, load: toolkit and window %.0f MiB; peak with the source string %.0f MiB = %.2f x text;\n"
      "  text area alone after the source is freed: (%.0f - %.0f) / text = %.2f\n",
      baseline, peakWithSource, (peakWithSource - baseline) / mib, afterLoad, baseline, (afterLoad - baseline) / mib);
  std::fflush(stdout);
}

// Tab-separated records as a logger writes them, 60 to 200 bytes a line.
std::string TabSeparatedLines(std::size_t bytes, std::mt19937& random) {
  std::string text;
  text.reserve(bytes + 256);
  char field[32];
  for (unsigned n = 0; text.size() < bytes; ++n) {
    text += std::to_string(n);
    for (unsigned k = 0, fields = 4 + random() % 12; k < fields; ++k) {
      const int len =
          std::snprintf(field, sizeof field, "\t%.*f", static_cast<int>(random() % 6), (random() % 2000000) / 1000.0);
      text.append(field, static_cast<std::size_t>(len));
    }
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

void WidthsPart(int, char**) {
  std::mt19937 random(4);
  const std::size_t bytes = 100 * kMiB;
  TextBuffer text;
  text.SetText(TabSeparatedLines(bytes, random));
  TextSelection selection(text);
  auto t0 = Clock::now();
  const std::size_t longest = text.LongestLine();
  const double first = Seconds(Clock::now() - t0);
  // Edits at random places, each followed by the longest line, as the view
  // asks for it to size its scroll range.
  constexpr int kEdits = 50;
  double edit = 0;
  double measure = 0;
  std::size_t sink = 0;
  for (int i = 0; i < kEdits; ++i) {
    const std::size_t pos = random() % text.Size();
    t0 = Clock::now();
    selection.ReplaceRange(pos, 1, i % 2 ? "\t" : "xy");
    const auto t1 = Clock::now();
    sink += text.LongestLine();
    measure += Seconds(Clock::now() - t1);
    edit += Seconds(t1 - t0);
  }
  std::printf("widths: %.0f MiB tab-separated text, %zu lines, longest %zu columns\n",
              static_cast<double>(bytes) / kMiB, text.LineCount(), longest);
  std::printf("  %-44s %8.2f ms\n", "longest line, first measured", first * 1e3);
  std::printf("  %-44s %8.3f ms%s\n", "an edit (mean of 50)", edit / kEdits * 1e3, sink == 1 ? " " : "");
  std::printf("  %-44s %8.3f ms  (goal: one frame, 16 ms)\n", "longest line measured again after it",
              measure / kEdits * 1e3);
  PrintLookups(text);
  std::fflush(stdout);
}

// Runs one part in a child process, so that each has its own peak.
void RunPart(void (*part)(int, char**), int argc, char** argv) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    part(argc, argv);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "benchmark part failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  std::printf("TMemo benchmark: real Qt view on a shown form (platform %s)\n",
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");
  if (which.empty() || which == "append") RunPart(AppendCopiesPart, argc, argv);
  if (which.empty() || which == "append" || which == "received") RunPart(AppendReceivedPart, argc, argv);
  if (which.empty() || which == "load") RunPart(LoadPart, argc, argv);
  if (which.empty() || which == "widths") RunPart(WidthsPart, argc, argv);
  return 0;
}
