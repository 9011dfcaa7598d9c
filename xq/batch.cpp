#include "xq/batch.h"

#include "xq/launch.h"

BOOL BatchIsOwnFile(dev_t, ino_t) { return FALSE; }
std::string BatchQuote(std::string_view sv) { return std::string(sv); }
long Batch(const Subcommand&) { return 0; }
void BatchCreate() {}
void ExecBatch() {}
