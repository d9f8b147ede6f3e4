// A small deterministic fuzzing driver for the targets when they are not
// built with libFuzzer: it runs every seed file given (files or folders),
// then mutations of them from a fixed pseudo-random sequence until the time
// or the number of runs is used up. It takes libFuzzer's two limits, so the
// same command line drives either build:
//
//   fuzz_x [-max_total_time=SECONDS] [-runs=N] SEED_DIR_OR_FILE...
//
// A fault is the sanitizers' to report (the process ends with their code);
// at the end the driver prints the runs and their rate.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// xorshift64*: the same mutations on every run.
struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }
};

constexpr size_t kMaxInput = 4096;

// Bytes that parsers of text and binary formats care about.
constexpr uint8_t kInteresting[] = {0, 1, '\r', '\n', ' ', '0', '9', '-', ':', '\\', 0x1B, 0x7F, 0x80, 0xFE, 0xFF};

void Mutate(Bytes& b, const std::vector<Bytes>& pool, Rng& r) {
  const int steps = 1 + int(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(8)) {
      case 0:  // flip a bit
        if (!b.empty()) b[r.Below(b.size())] ^= uint8_t(1u << r.Below(8));
        break;
      case 1:  // a random byte
        if (!b.empty()) b[r.Below(b.size())] = uint8_t(r.Next());
        break;
      case 2:  // an interesting byte
        if (!b.empty()) b[r.Below(b.size())] = kInteresting[r.Below(sizeof kInteresting)];
        break;
      case 3:  // insert bytes
        if (b.size() < kMaxInput) {
          const size_t at = r.Below(b.size() + 1), n = 1 + r.Below(8);
          b.insert(b.begin() + ptrdiff_t(at), n, kInteresting[r.Below(sizeof kInteresting)]);
        }
        break;
      case 4:  // erase bytes
        if (!b.empty()) {
          const size_t at = r.Below(b.size()), n = 1 + r.Below(std::min<size_t>(16, b.size() - at));
          b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
        }
        break;
      case 5:  // repeat a piece
        if (!b.empty() && b.size() < kMaxInput) {
          const size_t at = r.Below(b.size()), n = 1 + r.Below(std::min<size_t>(32, b.size() - at));
          Bytes piece(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
          b.insert(b.begin() + ptrdiff_t(r.Below(b.size() + 1)), piece.begin(), piece.end());
        }
        break;
      case 6: {  // splice with another seed
        const Bytes& other = pool[r.Below(pool.size())];
        if (!other.empty()) {
          const size_t from = r.Below(other.size());
          b.resize(std::min(b.size(), r.Below(b.size() + 1)));
          b.insert(b.end(), other.begin() + ptrdiff_t(from), other.end());
        }
        break;
      }
      default:  // cut the end
        b.resize(r.Below(b.size() + 1));
        break;
    }
  }
  if (b.size() > kMaxInput) b.resize(kMaxInput);
}

void AddSeed(const std::filesystem::path& p, std::vector<Bytes>& pool) {
  std::ifstream f(p, std::ios::binary);
  pool.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  long long runs = -1;
  std::vector<Bytes> pool;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-max_total_time=", 0) == 0) {
      seconds = std::atof(a.c_str() + 16);
    } else if (a.rfind("-runs=", 0) == 0) {
      runs = std::atoll(a.c_str() + 6);
    } else if (a.rfind("-", 0) == 0) {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], a.c_str());
      return 2;
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file()) AddSeed(e.path(), pool);
    } else {
      AddSeed(a, pool);
    }
  }
  if (pool.empty()) pool.emplace_back();

  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  long long done = 0;
  for (const Bytes& seed : pool) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++done;
  }
  Rng rng;
  Bytes input;
  while (runs < 0 ? std::chrono::steady_clock::now() < end : done < runs) {
    input = pool[rng.Below(pool.size())];
    Mutate(input, pool, rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++done;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %lld runs in %.1f s, %.0f exec/s\n", argv[0], done, took, took > 0 ? double(done) / took : 0.0);
  return 0;
}
