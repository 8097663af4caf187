// Generated waypoint texts: a small random source, the same on every
// platform, and pieces of waypoint files to join.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Random {
  std::uint64_t state;
};

// Returns a number below `bound`.
inline std::size_t next_below(Random &random, std::size_t bound) {
  random.state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = random.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<std::size_t>(z % bound);
}

// Returns up to `max_parts` of `parts`, drawn at random and joined.
inline std::string random_text(Random &random,
                               const std::vector<std::string> &parts,
                               std::size_t max_parts) {
  std::string text;
  std::size_t count = next_below(random, max_parts + 1);
  for (std::size_t i = 0; i < count; ++i) {
    text += parts[next_below(random, parts.size())];
  }
  return text;
}

// The pieces of `joined`, which "|" separates.
inline std::vector<std::string> split_pieces(std::string_view joined) {
  std::vector<std::string> pieces;
  for (std::size_t bar = joined.find('|'); bar != std::string_view::npos;
       bar = joined.find('|')) {
    pieces.emplace_back(joined.substr(0, bar));
    joined.remove_prefix(bar + 1);
  }
  pieces.emplace_back(joined);
  return pieces;
}

// Pieces of waypoint files, tags cut apart and joined in every way a file
// can hold them.
inline const std::vector<std::string> &soup_pieces() {
  using namespace std::string_view_literals;
  static const std::vector<std::string> pieces = split_pieces(
      "<wpt lat='1' lon='2'>|<wpt>|</wpt>|<wptx1:Ext>|<wpt/>|<name>|</name>|"
      "<name>A</name>|<name id='1'>N</name>|<name/>|<sym>|</sym>|"
      "<sym>Flag</sym>|<sym> Campground\t</sym>|<sym></sym>|<sym>Cafe</sym>|"
      "<sym>flag</sym>|<sym>image/png;base64,iVBOR</sym>|image/|;base64,|"
      "<rtept>|</rtept>|<gpx>|  |\t|x|&amp;|\r|\0|\xC3\xA4|"
      "\xFF|\n|\n|\n|\r\n|\r\n|<|/|>|<wp|t>|</w|pt>|<sy|m>|\x1A"sv);
  return pieces;
}
