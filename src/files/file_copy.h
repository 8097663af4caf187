// A complete output's bytes copied over the earlier file that it replaces,
// which stays the same file with everything that the system keeps with it.
#pragma once
#include <cstddef>
#include <cstdint>

// Reserves the room for the first `size` bytes of the open file `file` (a
// descriptor, or a handle on Windows), now `old_size` bytes long, so that
// writing them can't run out of it: with the system's allocation call where
// the file system has one, which leaves the file's length as it is, else by
// writing zeros past its end. Returns false, with the file cut back to
// `old_size`, when there is no room.
bool reserve_file_space(std::intptr_t file, std::size_t old_size,
                        std::size_t size);

// Copies the first `size` bytes of the open file `from` over the start of
// the open file `to`, cuts `to` to `size` bytes and writes it through to the
// disk. Returns false when that fails, with `to` holding what was copied so
// far.
bool copy_file_over(std::intptr_t from, std::intptr_t to, std::size_t size);
