// The record store against plain C++ baselines measured in the same run:
//   append + walk  TMemData vs std::vector of a struct       target <= 1.5x time,
//                                                            memory per record <= vector's
//   small buffers  TStringHeap GetBuf/DisposeBuf vs malloc/free   target >= 2x faster
//   filter         "Name LIKE 'AB*' AND Price > 10" vs the same test by hand  target <= 10x
// Each pair runs side by side; the summary at the end prints the ratios.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/storage/MemData.h"

using namespace calvora;

namespace {

// Used by both append benchmarks, the filter store and the bytes-per-record division.
constexpr int kRecords = 1000000;

struct Values {
  std::vector<std::string> codes;  // 10 bytes
  std::vector<std::string> names;  // 5 to 40 bytes
  // Seed 42 fixes the values, so both append benchmarks store the same codes and names in the same
  // order.
  Values() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len(5, 40), letter('A', 'Z');
    codes.reserve(kRecords);
    names.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      std::string code(10, ' ');
      for (char& c : code)
        c = static_cast<char>(letter(rng));
      std::string name(len(rng), ' ');
      for (char& c : name)
        c = static_cast<char>(letter(rng));
      codes.push_back(std::move(code));
      names.push_back(std::move(name));
    }
  }
};

const Values& TheValues() {
  // Built on first call and then kept. main calls it before the benchmarks, so building it falls
  // outside every timing.
  static const Values values;
  return values;
}

// Bytes in use from malloc, large mapped blocks included.
size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Best seconds per iteration and bytes per record of each benchmark.
std::map<std::string, double> gSeconds;
std::map<std::string, double> gBytesPerRecord;

// Keeps the shortest time seen per name across iterations. These names are the keys Ratio later
// looks up. state is unused.
void Note(const benchmark::State& state, const char* name, double seconds) {
  (void)state;
  auto it = gSeconds.find(name);
  if (it == gSeconds.end() || seconds < it->second) gSeconds[name] = seconds;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The baseline record. code holds the 10 letters plus a closing zero written at index 10.
struct Row {
  int32_t id;
  double price;
  char code[11];
  std::string name;
};

void BM_AppendWalk_Vector(benchmark::State& state) {
  const Values& v = TheValues();
  for (auto _ : state) {
    // Heap use is taken before the vector exists and again while all its rows are alive. The
    // difference therefore covers its capacity and every name's storage. Each iteration overwrites
    // the stored figure.
    size_t before = HeapInUse();
    double start = Now();
    std::vector<Row> rows;
    for (int i = 0; i < kRecords; ++i) {
      Row r;
      r.id = i;
      r.price = i * 0.5;
      std::memcpy(r.code, v.codes[i].data(), 10);
      r.code[10] = 0;
      r.name = v.names[i];
      rows.push_back(std::move(r));
    }
    int64_t sum = 0;
    for (const Row& r : rows)
      sum += r.id + static_cast<int64_t>(r.name.size());
    benchmark::DoNotOptimize(sum);
    Note(state, "append+walk vector", Now() - start);
    gBytesPerRecord["vector"] = static_cast<double>(HeapInUse() - before) / kRecords;
  }
}
BENCHMARK(BM_AppendWalk_Vector)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppendWalk_MemData(benchmark::State& state) {
  const Values& v = TheValues();
  for (auto _ : state) {
    size_t before = HeapInUse();
    double start = Now();
    {
      TMemData data;
      const TFieldDesc& id = data.AddField("ID", dtInteger);
      const TFieldDesc& price = data.AddField("PRICE", dtFloat);
      const TFieldDesc& code = data.AddField("CODE", dtString, 10);
      const TFieldDesc& name = data.AddField("NAME", dtExtString);
      // Must follow every AddField and come before RecordSize is read, since the record layout
      // comes from the field list.
      data.InitFields();
      std::vector<char> rec(data.RecordSize());
      for (int i = 0; i < kRecords; ++i) {
        // One buffer serves every record, and InitRecord resets it before the four fields are
        // written.
        data.InitRecord(rec.data());
        data.PutFieldValue(id, rec.data(), TVariant::Integer(i));
        data.PutFieldValue(price, rec.data(), TVariant::Float(i * 0.5));
        data.PutFieldText(code, rec.data(), v.codes[i]);
        data.PutFieldText(name, rec.data(), v.names[i]);
        data.AppendRecord(rec.data());
      }
      int64_t sum = 0;
      // Rewinds before the walk; each record is then read through CurrentItem rather than through
      // an output buffer.
      data.SetToBegin();
      while (data.GetNextRecord(nullptr)) {
        const char* r = data.CurrentItem()->Record();
        std::string_view text;
        // A view of the name's text, so the walk builds no string, matching the vector walk
        // reading size().
        data.FieldTextView(name, r, text);
        sum += data.GetFieldValue(id, r).AsInteger() + static_cast<int64_t>(text.size());
      }
      benchmark::DoNotOptimize(sum);
      Note(state, "append+walk TMemData", Now() - start);
      gBytesPerRecord["TMemData"] = static_cast<double>(HeapInUse() - before) / kRecords;
    }
  }
}
BENCHMARK(BM_AppendWalk_MemData)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kSlots = 4096;
constexpr int kSteps = 4000000;

// Seed 7 fixes 4,000,000 sizes from 1 to 256 bytes. Both small-buffer benchmarks replay the same
// list.
std::vector<int> SmallSizes() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(1, 256);
  std::vector<int> sizes(kSteps);
  for (int& s : sizes)
    s = size(rng);
  return sizes;
}

void BM_SmallBuffers_Malloc(benchmark::State& state) {
  std::vector<int> sizes = SmallSizes();
  std::vector<char*> slots(kSlots, nullptr);
  for (auto _ : state) {
    double start = Now();
    for (int i = 0; i < kSteps; ++i) {
      // The product wraps in unsigned arithmetic before the remainder picks one of 4096 slots.
      // Each step frees what that slot held and puts a new buffer there, so at most 4096 buffers
      // are live at once.
      char*& slot = slots[(i * 2654435761u) % kSlots];
      // On the first visit to a slot this frees a null pointer, which the C standard makes a
      // no-op.
      std::free(slot);
      slot = static_cast<char*>(std::malloc(sizes[i]));
      slot[0] = 1;
    }
    Note(state, "small buffers malloc", Now() - start);
  }
  // Buffers stay live across iterations and are released only after the last one.
  for (char*& s : slots) {
    std::free(s);
    s = nullptr;
  }
}
BENCHMARK(BM_SmallBuffers_Malloc)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SmallBuffers_StringHeap(benchmark::State& state) {
  std::vector<int> sizes = SmallSizes();
  std::vector<char*> slots(kSlots, nullptr);
  TStringHeap heap;
  for (auto _ : state) {
    double start = Now();
    for (int i = 0; i < kSteps; ++i) {
      char*& slot = slots[(i * 2654435761u) % kSlots];
      // The same slot order and sizes as the malloc run, with DisposeBuf and GetBuf in place of
      // free and malloc.
      heap.DisposeBuf(slot);
      slot = heap.GetBuf(sizes[i]);
      slot[0] = 1;
    }
    Note(state, "small buffers TStringHeap", Now() - start);
  }
}
BENCHMARK(BM_SmallBuffers_StringHeap)->Unit(benchmark::kMillisecond)->Iterations(5);

// One store of 1,000,000 records shared by the two filter benchmarks.
struct FilterStore {
  TMemData data;
  const TFieldDesc* name;
  const TFieldDesc* price;
  // Names are 8 letters from A to C, and prices are whole cents from 0.00 to 20.00. About 1/9 of
  // names start with AB and 1000 of 2001 prices exceed 10, so near 55,500 of the 1,000,000 records
  // pass the filter.
  FilterStore() {
    name = &data.AddField("Name", dtExtString);
    price = &data.AddField("Price", dtFloat);
    data.InitFields();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> letter('A', 'C'), cents(0, 2000);
    std::vector<char> rec(data.RecordSize());
    for (int i = 0; i < kRecords; ++i) {
      std::string n(8, ' ');
      for (char& c : n)
        c = static_cast<char>(letter(rng));
      data.InitRecord(rec.data());
      data.PutFieldText(*name, rec.data(), n);
      data.PutFieldValue(*price, rec.data(), TVariant::Float(cents(rng) / 100.0));
      data.AddFetchedRecord(rec.data());
    }
  }
};

FilterStore& TheStore() {
  static FilterStore store;
  return store;
}

void BM_Filter_ByHand(benchmark::State& state) {
  FilterStore& s = TheStore();
  // Offsets and DataSize are read once, outside the timing, so the timed loop does only reads from
  // each record.
  uint32_t nameOffset = s.name->offset, priceOffset = s.price->offset;
  uint32_t nulls = s.data.DataSize();
  for (auto _ : state) {
    double start = Now();
    int count = 0;
    for (TItemHeader* i = s.data.FirstItem(); i; i = i->next) {
      const char* r = i->Record();
      // The two bytes at DataSize() and the one after it are tested. A nonzero byte skips the
      // record before its fields are read.
      if (r[nulls] || r[nulls + 1]) continue;
      const char* n;
      double p;
      // Name is read as a pointer to its text and Price as a double. memcpy reads them without
      // assuming alignment.
      std::memcpy(&n, r + nameOffset, sizeof n);
      std::memcpy(&p, r + priceOffset, sizeof p);
      if (n && n[0] == 'A' && n[1] == 'B' && p > 10) ++count;
    }
    benchmark::DoNotOptimize(count);
    Note(state, "filter by hand", Now() - start);
    state.counters["selected"] = count;
  }
}
BENCHMARK(BM_Filter_ByHand)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Filter_Expression(benchmark::State& state) {
  FilterStore& s = TheStore();
  // Set once outside the timing, then reset to empty after the runs, so the shared store is left
  // without a filter.
  s.data.SetFilterText("Name LIKE 'AB*' AND Price > 10");
  for (auto _ : state) {
    double start = Now();
    int count = 0;
    for (TItemHeader* i = s.data.FirstItem(); i; i = i->next)
      if (s.data.FilterRecord(i->Record())) ++count;
    benchmark::DoNotOptimize(count);
    Note(state, "filter expression", Now() - start);
    state.counters["selected"] = count;
  }
  s.data.SetFilterText("");
}
BENCHMARK(BM_Filter_Expression)->Unit(benchmark::kMillisecond)->Iterations(5);

void Ratio(const char* what, const char* ours, const char* base, const char* target) {
  // The ratio of best times, looked up by the names passed to Note. For example, 30 ms over 20 ms
  // prints 1.50.
  double r = gSeconds[ours] / gSeconds[base];
  std::printf("%-28s %8.1f ms vs %8.1f ms  ratio %5.2f  (target %s)\n", what, gSeconds[ours] * 1e3,
              gSeconds[base] * 1e3, r, target);
}

}  // namespace

int main(int argc, char** argv) {
  // Builds the shared values and the filter store before any benchmark, so neither building step
  // is timed.
  TheValues();
  TheStore();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nSummary (best run of each, same process):\n");
  Ratio("append+walk TMemData/vector", "append+walk TMemData", "append+walk vector", "<= 1.5");
  std::printf("%-28s %8.1f B  vs %8.1f B   ratio %5.2f  (target <= 1.0)\n", "memory per record",
              gBytesPerRecord["TMemData"], gBytesPerRecord["vector"],
              gBytesPerRecord["TMemData"] / gBytesPerRecord["vector"]);
  // A target of 0.5 asks TStringHeap to be at least twice as fast as malloc and free.
  Ratio("GetBuf/DisposeBuf vs malloc", "small buffers TStringHeap", "small buffers malloc",
        "<= 0.5");
  Ratio("filter expression/by hand", "filter expression", "filter by hand", "<= 10");
  return 0;
}
