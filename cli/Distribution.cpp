#include "cli/Distribution.h"

namespace Pramo::Cli {

namespace {
Distribution* g_Distribution = nullptr;
}

Distribution* distribution() { return g_Distribution; }

void setDistribution(Distribution* n_Distribution) { g_Distribution = n_Distribution; }

LocalWork::LocalWork() : m_Saved(g_Distribution) { g_Distribution = nullptr; }

LocalWork::~LocalWork() { g_Distribution = m_Saved; }

}  // namespace Pramo::Cli
