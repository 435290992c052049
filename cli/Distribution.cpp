/*
 * Keeps the process-wide pointer to the current job, which LocalWork clears and later restores,
 * and encodes the numbers that processes hand each other.
 */
#include "cli/Distribution.h"

namespace Pramo::Cli {

namespace {
Distribution* g_Distribution = nullptr;
}

void Distribution::putNumber(Bytes& n_Bytes, int64_t n_Value) {
  // Shifting the unsigned value gives negative numbers their two's complement bytes; 258 becomes
  // 2, 1 and six zeros.
  for (int b = 0; b < 8; ++b)
    n_Bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n_Value) >> (8 * b)));
}

int64_t Distribution::numberAt(const Bytes& n_Bytes, size_t n_Offset) {
  if (n_Offset + 8 > n_Bytes.size()) throw Error("A process handed over fewer bytes than it should have");
  uint64_t value = 0;
  for (int b = 0; b < 8; ++b) value |= uint64_t{n_Bytes[n_Offset + static_cast<size_t>(b)]} << (8 * b);
  return static_cast<int64_t>(value);
}

Distribution* distribution() { return g_Distribution; }

void setDistribution(Distribution* n_Distribution) { g_Distribution = n_Distribution; }

LocalWork::LocalWork() : m_Saved(g_Distribution) { g_Distribution = nullptr; }

LocalWork::~LocalWork() { g_Distribution = m_Saved; }

}  // namespace Pramo::Cli
