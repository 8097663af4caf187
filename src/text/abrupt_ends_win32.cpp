// The run's abrupt ends on Windows, which reads its input instead of mapping
// it: no read error arrives as a signal.
#include "text/abrupt_ends.h"

void set_read_error_report(const std::string &) {}
