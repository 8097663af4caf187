// Stream states and failure masks of the text-file layer, and the stream
// failure that a state held by the mask raises.
#pragma once

// Stream states. A failure mask is a set of STATE_FAIL and STATE_BAD.
constexpr unsigned STATE_FAIL = 1;
constexpr unsigned STATE_BAD = 2;
constexpr unsigned STATE_EOF = 4;

// Raised when a stream gains a state that its failure mask holds; `states`
// are the states that raised it.
struct StreamFailure {
  unsigned states;
};

// Returns "ios::badbit set" when bad is among the states that raised
// `failure`, else "ios::failbit set".
const char *failure_text(const StreamFailure &failure);

// Adds `gained` to `state`, and raises when `mask` holds any of it.
void gain_state(unsigned &state, unsigned mask, unsigned gained);

// Sets `mask` as a stream's failure mask; raises at once when `state`
// already holds one of its states.
void set_mask(unsigned &mask, unsigned state, unsigned new_mask);
