// Stream states and failure masks of the text-file layer, and the stream
// failure that a state held by the mask raises.
#include "text/stream_state.h"

const char *failure_text(const StreamFailure &failure) {
  if (failure.states & STATE_BAD) {
    return "ios::badbit set";
  }
  return "ios::failbit set";
}

void gain_state(unsigned &state, unsigned mask, unsigned gained) {
  state |= gained;
  if (gained & mask) {
    throw StreamFailure{gained & mask};
  }
}

void set_mask(unsigned &mask, unsigned state, unsigned new_mask) {
  mask = new_mask;
  if (state & new_mask) {
    throw StreamFailure{state & new_mask};
  }
}
