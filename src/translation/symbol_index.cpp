// The index of a table's symbols.
#include "translation/symbol_index.h"

#include <cstdint>
#include <cstring>

// Returns a hash of `text`, eight bytes at a time, the last eight
// overlapping those before. The last steps spread every byte over the low
// bits that choose a place, as symbols that differ in their last bytes
// alone need.
static std::size_t symbol_hash(std::string_view text) {
  std::uint64_t hash = text.size() * 0x9E3779B97F4A7C15u;
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
  };
  std::uint64_t word = 0;
  if (text.size() < 8) {
    for (char c : text) {
      word = word << 8 | static_cast<unsigned char>(c);
    }
    mix(word);
  } else {
    for (std::size_t at = 0; at + 8 < text.size(); at += 8) {
      std::memcpy(&word, text.data() + at, 8);
      mix(word);
    }
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    mix(word);
  }
  hash ^= hash >> 32;
  hash *= 0x94D049BB133111EBu;
  hash ^= hash >> 29;
  return static_cast<std::size_t>(hash);
}

// Returns the place of `symbol` in `index`: the place that holds the index
// of the first translation with that symbol, or the free place where it
// would stand.
static std::size_t place_of(const SymbolIndex &index,
                            const TranslationTable &table,
                            std::string_view symbol) {
  for (std::size_t place = symbol_hash(symbol) & index.mask;;
       place = (place + 1) & index.mask) {
    int entry = index.places[place];
    if (entry < 0 ||
        table.entries[static_cast<std::size_t>(entry)].symbol == symbol) {
      return place;
    }
  }
}

SymbolIndex index_symbols(const TranslationTable &table) {
  SymbolIndex index;
  std::size_t places = 16;
  while (places < 2 * static_cast<std::size_t>(table.count)) {
    places *= 2;
  }
  index.places.assign(places, -1);
  index.mask = places - 1;
  for (int i = 0; i < table.count; ++i) {
    // A later translation with the same symbol is never used.
    std::size_t place = place_of(
        index, table, table.entries[static_cast<std::size_t>(i)].symbol);
    if (index.places[place] < 0) {
      index.places[place] = i;
    }
  }
  return index;
}

std::optional<std::string_view> find_translation(const SymbolIndex &index,
                                                 const TranslationTable &table,
                                                 std::string_view symbol) {
  int entry = index.places[place_of(index, table, symbol)];
  if (entry < 0) {
    return std::nullopt;
  }
  return table.entries[static_cast<std::size_t>(entry)].name;
}
