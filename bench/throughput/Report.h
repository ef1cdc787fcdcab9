// The driver's report, on standard output as Markdown ready to paste: a
// header that says where and how it measured, then the tables.
#pragma once

#include <string>
#include <vector>

#include "Measure.h"

namespace Throughput {

// The date, the machine, its load, the command and the method.
void PrintHeader(int argc, char** argv, const Options& options);

// Every writer's figures, the ratios to the limit and the floor, and the
// rounds one by one.
void PrintTables(const std::vector<Outcome>& outcomes, const Options& options);

// The 1, 5 and 15 minute load averages: a figure taken on a busy machine
// says so beside it.
std::string LoadAverage();

}  // namespace Throughput
