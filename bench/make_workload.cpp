// Writes the benchmark's waypoint files and translation table, the same
// bytes on every run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A file written through a buffer that is handed to it in large blocks.
struct Sink {
  std::FILE *file = nullptr;
  std::string buffer;
  std::uint64_t written = 0;
};

// The workload file, and optionally the file the tool should make of it.
struct Output {
  Sink input;
  Sink edited;
  bool editing = false;
};

// How a file lays out its elements: the line end after each, and whether
// nested elements are indented.
struct Layout {
  const char *line_end;
  bool indented;
};

// A small deterministic random source.
struct Random {
  std::uint64_t state;
};

// A position and time that move on by one track point at a time.
struct Walk {
  double lat = 47.421700;
  double lon = 10.985300;
  double ele = 1364.5;
  // 2024-06-01T08:12:44Z, the time of the file's metadata.
  std::int64_t seconds = 5 * 28 * 86400 + 8 * 3600 + 12 * 60 + 44;
};

static constexpr Layout DEVICE = {"\r\n", true};
static constexpr Layout ONE_LINE = {"", false};
static constexpr Layout CONVERTER = {"\n", true};

// Symbols as devices write them. The table translates all but the last.
static const char *const USED_SYMBOLS[] = {
    "Flag, Blue",     "Flag, Green",    "Flag, Red",   "Pin, Blue",
    "Pin, Green",     "Waypoint",       "Summit",      "Campground",
    "Parking Area",   "Trail Head",     "Scenic Area", "Restaurant",
    "Lodging",        "Drinking Water", "Picnic Area", "Geocache",
    "Geocache Found", "Residence",      "Car",         "Bridge",
    "Crossing",       "Fishing Area",   "Restroom",    "Shelter",
    "Skiing Area",    "Swimming Area",  "Gas Station", "Church",
    "Tunnel",         "Boat Ramp"};
static constexpr int USED_COUNT =
    static_cast<int>(sizeof USED_SYMBOLS / sizeof USED_SYMBOLS[0]);

static const char *const TRANSLATED_NAMES[] = {
    "Treffpunkt", "Sammelpunkt", "Gefahr",     "Markierung",  "Notiz",
    "Wegpunkt",   "Gipfel",      "Zeltplatz",  "Parkplatz",   "Wanderstart",
    "Aussicht",   "Gasthaus",    "Unterkunft", "Trinkwasser", "Rastplatz",
    "Cache",      "Gefunden",    "Zuhause",    "Auto",        "Bruecke",
    "Kreuzung",   "Angeln",      "WC",         "Huette",      "Skigebiet",
    "Baden",      "Tankstelle",  "Kirche",     "Tunnel"};

static const char *const COMMENTS[] = {
    "Meeting point of the group",     "Water tap behind the hut",
    "Steep path, take care when wet", "Car park, pay at the machine",
    "View to the south &amp; west",   "Bench under the old lime tree"};

static std::uint64_t next_random(Random &random) {
  random.state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = random.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

static int random_below(Random &random, int bound) {
  return static_cast<int>(next_random(random) %
                          static_cast<std::uint64_t>(bound));
}

static void flush_sink(Sink &sink) {
  if (!sink.file) {
    return;
  }
  if (std::fwrite(sink.buffer.data(), 1, sink.buffer.size(), sink.file) !=
      sink.buffer.size()) {
    std::perror("write");
    std::exit(1);
  }
  sink.written += sink.buffer.size();
  sink.buffer.clear();
}

static void put_into(Sink &sink, const std::string &text) {
  sink.buffer += text;
  if (sink.buffer.size() >= (1u << 20)) {
    flush_sink(sink);
  }
}

// Puts `text` into the workload, and `edited` into the tool's expected output
// when that is written.
static void put_both(Output &output, const std::string &text,
                     const std::string &edited) {
  put_into(output.input, text);
  if (output.editing) {
    put_into(output.edited, edited);
  }
}

static void put(Output &output, const std::string &text) {
  put_both(output, text, text);
}

static std::uint64_t size_of(const Output &output) {
  return output.input.written + output.input.buffer.size();
}

// The text of one element line: indentation of `depth` levels, the text and
// the layout's line end.
static std::string line_of(const Layout &layout, int depth,
                           const std::string &text) {
  std::string line;
  if (layout.indented) {
    line.assign(static_cast<std::size_t>(depth) * 2, ' ');
  }
  line += text;
  line += layout.line_end;
  return line;
}

// Puts one element line; the tool writes it as it is, with CR LF.
static void put_line(Output &output, const Layout &layout, int depth,
                     const std::string &text) {
  std::string line = line_of(layout, depth, text);
  put_both(output, line, line);
}

// `pattern` with one or two numbers put in.
static std::string format(const char *pattern, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The walk's time as GPX writes it, in months of 28 days.
static std::string time_text(const Walk &walk) {
  std::int64_t s = walk.seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<int>(2024 + s / (28 * 12 * 86400)),
                static_cast<int>(s / (28 * 86400) % 12 + 1),
                static_cast<int>(s / 86400 % 28 + 1),
                static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

static void step_walk(Walk &walk, Random &random, int seconds) {
  walk.lat += (random_below(random, 201) - 100) * 0.0000009;
  walk.lon += (random_below(random, 201) - 100) * 0.0000013;
  walk.ele += (random_below(random, 41) - 20) * 0.05;
  walk.seconds += seconds;
}

static void put_header(Output &output, const Layout &layout,
                       const char *creator) {
  put_line(output, layout, 0,
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>");
  put_line(output, layout, 0,
           std::string("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                       "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/"
                       "GpxExtensions/v3\" xmlns:wptx1=\"http://www.garmin.com/"
                       "xmlschemas/WaypointExtension/v1\" xmlns:gpxtpx=\"http:"
                       "//www.garmin.com/xmlschemas/TrackPointExtension/v1\" "
                       "creator=\"") +
               creator +
               "\" version=\"1.1\" xmlns:xsi=\"http://www.w3.org/2001/"
               "XMLSchema-instance\">");
  put_line(output, layout, 1, "<metadata>");
  put_line(output, layout, 2, "<link href=\"http://www.garmin.com\">");
  put_line(output, layout, 3, "<text>Garmin International</text>");
  put_line(output, layout, 2, "</link>");
  put_line(output, layout, 2, "<time>2024-06-01T08:12:44Z</time>");
  put_line(output, layout, 1, "</metadata>");
}

// One waypoint with the elements a device writes; some have no name, no
// comment or a second extension block.
static void put_waypoint(Output &output, const Layout &layout, Random &random,
                         Walk &walk, int number) {
  step_walk(walk, random, 600);
  put_line(output, layout, 1,
           format("<wpt lat=\"%.6f\" lon=\"%.6f\">", walk.lat, walk.lon));
  put_line(output, layout, 2, format("<ele>%.2f</ele>", walk.ele));
  put_line(output, layout, 2, "<time>" + time_text(walk) + "</time>");
  // The symbol is drawn first, so that the name's line can show its
  // translation; the random source is used in the same order as ever.
  const char *comment = nullptr;
  if (number % 3 == 0) {
    comment = COMMENTS[random_below(random, 6)];
  }
  int symbol = random_below(random, USED_COUNT);
  // The last used symbol has no translation: the tool adds the symbol itself.
  std::string added =
      symbol < USED_COUNT - 1 ? TRANSLATED_NAMES[symbol] : USED_SYMBOLS[symbol];
  bool named = number % 6 != 5;
  if (named) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", number % 1000);
    put_both(output,
             line_of(layout, 2, std::string("<name>") + name + "</name>"),
             line_of(layout, 2, "<name>" + added + " / " + name + "</name>"));
  }
  if (comment) {
    put_line(output, layout, 2, std::string("<cmt>") + comment + "</cmt>");
    put_line(output, layout, 2, std::string("<desc>") + comment + "</desc>");
  }
  put_line(output, layout, 2,
           std::string("<sym>") + USED_SYMBOLS[symbol] + "</sym>");
  put_line(output, layout, 2, "<type>user</type>");
  put_line(output, layout, 2, "<extensions>");
  put_line(output, layout, 3, "<gpxx:WaypointExtension>");
  put_line(output, layout, 4,
           "<gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>");
  put_line(output, layout, 3, "</gpxx:WaypointExtension>");
  if (number % 8 == 7) {
    put_line(output, layout, 3, "<wptx1:WaypointExtension>");
    put_line(output, layout, 4,
             "<wptx1:DisplayMode>SymbolAndName</wptx1:DisplayMode>");
    put_line(output, layout, 3, "</wptx1:WaypointExtension>");
  }
  put_line(output, layout, 2, "</extensions>");
  if (named) {
    put_line(output, layout, 1, "</wpt>");
    return;
  }
  // A waypoint without a name gets one on a line of its own before "</wpt>".
  std::string indented_end = line_of(layout, 1, "</wpt>");
  std::size_t end_tag = indented_end.find("</wpt>");
  put_both(output, indented_end,
           indented_end.substr(0, end_tag) + "\r\n<name>" + added + "</name>" +
               indented_end.substr(end_tag));
}

// One track point; every third carries a heart-rate extension.
static void put_trackpoint(Output &output, const Layout &layout, Random &random,
                           Walk &walk, int number) {
  step_walk(walk, random, 1);
  put_line(output, layout, 3,
           format("<trkpt lat=\"%.6f\" lon=\"%.6f\">", walk.lat, walk.lon));
  put_line(output, layout, 4, format("<ele>%.2f</ele>", walk.ele));
  put_line(output, layout, 4, "<time>" + time_text(walk) + "</time>");
  if (number % 3 == 0) {
    put_line(output, layout, 4, "<extensions>");
    put_line(output, layout, 5, "<gpxtpx:TrackPointExtension>");
    put_line(output, layout, 6,
             "<gpxtpx:hr>" + std::to_string(100 + random_below(random, 60)) +
                 "</gpxtpx:hr>");
    put_line(output, layout, 5, "</gpxtpx:TrackPointExtension>");
    put_line(output, layout, 4, "</extensions>");
  }
  put_line(output, layout, 3, "</trkpt>");
}

// Tracks of segments of 2000 points until the file holds `size` bytes.
static void put_tracks(Output &output, const Layout &layout, Random &random,
                       Walk &walk, std::uint64_t size) {
  int point = 0;
  for (int track = 1; size_of(output) < size; ++track) {
    put_line(output, layout, 1, "<trk>");
    put_line(output, layout, 2,
             "<name>Track " + std::to_string(track) + "</name>");
    put_line(output, layout, 2, "<trkseg>");
    for (int i = 0; i < 2000 && size_of(output) < size; ++i) {
      put_trackpoint(output, layout, random, walk, point++);
    }
    put_line(output, layout, 2, "</trkseg>");
    put_line(output, layout, 1, "</trk>");
  }
}

// A device file: waypoints up to `waypoint_share` of its size, the rest
// tracks.
static void put_device_file(Output &output, const Layout &layout,
                            std::uint64_t size, double waypoint_share) {
  Random random{1};
  Walk walk;
  put_header(output, layout, "eTrex 32x");
  std::uint64_t waypoints_end =
      static_cast<std::uint64_t>(static_cast<double>(size) * waypoint_share);
  for (int number = 1; size_of(output) < waypoints_end; ++number) {
    put_waypoint(output, layout, random, walk, number);
  }
  put_tracks(output, layout, random, walk, size);
  put_line(output, layout, 0, "</gpx>");
  // The tool ends the last line of a file without line ends.
  if (layout.line_end[0] == '\0') {
    put_both(output, "", "\r\n");
  }
}

// The start of a waypoint that never closes: its name and symbol, and no
// "</wpt>" to follow.
static void put_unclosed_waypoint(Output &output, const Layout &layout) {
  put_line(output, layout, 1, "<wpt lat=\"47.421700\" lon=\"10.985300\">");
  put_line(output, layout, 2, "<name>001</name>");
  put_line(output, layout, 2, "<sym>Flag, Blue</sym>");
}

// A waypoint that never closes, followed by track points to the end.
static void put_unclosed_file(Output &output, std::uint64_t size) {
  Random random{2};
  Walk walk;
  put_header(output, DEVICE, "eTrex 32x");
  put_unclosed_waypoint(output, DEVICE);
  put_tracks(output, DEVICE, random, walk, size);
  put_line(output, DEVICE, 0, "</gpx>");
}

// One line of waypoints behind the gpx tag, then one short line for each
// waypoint, so that every line read cuts one waypoint off the long line.
static void put_many_on_line_file(Output &output, std::uint64_t size) {
  Random random{3};
  Walk walk;
  const std::string short_line = "<!---->\r\n";
  put_header(output, ONE_LINE, "eTrex 10");
  std::uint64_t count = 0;
  while (size_of(output) + count * short_line.size() < size) {
    step_walk(walk, random, 60);
    put(output, format("<wpt lat=\"%.6f\" lon=\"%.6f\">", walk.lat, walk.lon));
    put(output, "<name>" + std::to_string(++count) + "</name><sym>" +
                    USED_SYMBOLS[random_below(random, USED_COUNT)] +
                    "</sym></wpt>");
  }
  put(output, "\r\n");
  for (std::uint64_t i = 0; i < count; ++i) {
    put(output, short_line);
  }
  put(output, "</gpx>\r\n");
}

// Track points of one segment until the file holds `size` bytes.
static void put_trackpoints(Output &output, Random &random, Walk &walk,
                            std::uint64_t size) {
  for (int point = 0; size_of(output) < size; ++point) {
    put_trackpoint(output, CONVERTER, random, walk, point);
  }
}

// One track of one segment up to `size` bytes, as a converter writes a long
// recording: no tag in it that a waypoint's search stops at.
static void put_long_track(Output &output, Random &random, Walk &walk,
                           std::uint64_t size) {
  put_line(output, CONVERTER, 1, "<trk>");
  put_line(output, CONVERTER, 2, "<name>Track 1</name>");
  put_line(output, CONVERTER, 2, "<trkseg>");
  put_trackpoints(output, random, walk, size);
  put_line(output, CONVERTER, 2, "</trkseg>");
  put_line(output, CONVERTER, 1, "</trk>");
}

// A self-closing waypoint, as converters write one without elements, before
// a long track: it has no "</wpt>", so the track joins its pending text.
static void put_self_closing_file(Output &output, std::uint64_t size) {
  Random random{5};
  Walk walk;
  put_header(output, CONVERTER, "GPSBabel - http://www.gpsbabel.org");
  put_line(output, CONVERTER, 1, "<wpt lat=\"47.421700\" lon=\"10.985300\"/>");
  put_long_track(output, random, walk, size);
  put_line(output, CONVERTER, 0, "</gpx>");
}

// A waypoint that never closes, followed by lines without any "<": the
// pending text grows to the end with nothing a search could stop at.
static void put_unclosed_bare_file(Output &output, std::uint64_t size) {
  Random random{6};
  Walk walk;
  put_header(output, CONVERTER, "eTrex 32x");
  put_unclosed_waypoint(output, CONVERTER);
  while (size_of(output) < size) {
    step_walk(walk, random, 1);
    put_line(output, CONVERTER, 2,
             format("%.6f %.6f ", walk.lat, walk.lon) + time_text(walk));
  }
}

// A waypoint that never closes, followed by a long track segment whose tags
// are all ones the waypoint's search passes over.
static void put_unclosed_ignored_file(Output &output, std::uint64_t size) {
  Random random{7};
  Walk walk;
  put_header(output, CONVERTER, "eTrex 32x");
  put_unclosed_waypoint(output, CONVERTER);
  put_line(output, CONVERTER, 2, "<trkseg>");
  put_trackpoints(output, random, walk, size);
}

static void put_track_file(Output &output, std::uint64_t size) {
  Random random{4};
  Walk walk;
  put_header(output, CONVERTER, "GPSBabel - http://www.gpsbabel.org");
  put_tracks(output, CONVERTER, random, walk, size);
  put_line(output, CONVERTER, 0, "</gpx>");
}

// A full table: symbols no file uses, then the used ones at its end.
static void put_table(Output &output) {
  put(output, "; Translations for the tarnwick benchmark\r\n#Version;2\r\n");
  int translated = USED_COUNT - 1;
  for (int i = 0; i < 1000 - translated; ++i) {
    put(output, "Unused Symbol " + std::to_string(i) + ";Unbenutzt " +
                    std::to_string(i) + "\r\n");
  }
  for (int i = 0; i < translated; ++i) {
    put(output,
        std::string(USED_SYMBOLS[i]) + ";" + TRANSLATED_NAMES[i] + "\r\n");
  }
}

// Reads a size in bytes with an optional suffix K, M or G (powers of 1000).
static std::uint64_t parse_size(const char *text) {
  char *end = nullptr;
  double value = std::strtod(text, &end);
  double unit = 1;
  if (*end == 'K' || *end == 'k') {
    unit = 1e3;
  } else if (*end == 'M' || *end == 'm') {
    unit = 1e6;
  } else if (*end == 'G' || *end == 'g') {
    unit = 1e9;
  }
  return static_cast<std::uint64_t>(value * unit);
}

static int usage() {
  std::fputs("usage: tarnwick_make_workload KIND SIZE PATH [EDITED_PATH]\n"
             "       tarnwick_make_workload table PATH\n"
             "KIND: realistic, waypoints, one-line, unclosed, many-on-line,\n"
             "      tracks, self-closing, unclosed-bare, unclosed-ignored\n"
             "SIZE: bytes, optionally with K, M or G (powers of 1000)\n"
             "EDITED_PATH: for realistic, waypoints and one-line, the file\n"
             "             the tool\n"
             "             should make of PATH with the table\n",
             stderr);
  return 2;
}

static std::FILE *create(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return file;
}

static void close_sink(Sink &sink) {
  flush_sink(sink);
  if (sink.file && std::fclose(sink.file) != 0) {
    std::perror("close");
    std::exit(1);
  }
}

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "table") {
    Output output;
    output.input.file = create(args[1]);
    put_table(output);
    close_sink(output.input);
    return 0;
  }
  if (args.size() != 3 && args.size() != 4) {
    return usage();
  }
  const std::string &kind = args[0];
  bool device =
      kind == "realistic" || kind == "waypoints" || kind == "one-line";
  if (args.size() == 4 && !device) {
    return usage();
  }
  Output output;
  output.input.file = create(args[2]);
  if (args.size() == 4) {
    output.edited.file = create(args[3]);
    output.editing = true;
  }
  std::uint64_t size = parse_size(args[1].c_str());
  // A device writes a quarter waypoints, a collection of points of interest
  // nothing else.
  if (kind == "realistic") {
    put_device_file(output, DEVICE, size, 0.25);
  } else if (kind == "waypoints") {
    put_device_file(output, DEVICE, size, 1.0);
  } else if (kind == "one-line") {
    put_device_file(output, ONE_LINE, size, 0.25);
  } else if (kind == "unclosed") {
    put_unclosed_file(output, size);
  } else if (kind == "many-on-line") {
    put_many_on_line_file(output, size);
  } else if (kind == "tracks") {
    put_track_file(output, size);
  } else if (kind == "self-closing") {
    put_self_closing_file(output, size);
  } else if (kind == "unclosed-bare") {
    put_unclosed_bare_file(output, size);
  } else if (kind == "unclosed-ignored") {
    put_unclosed_ignored_file(output, size);
  } else {
    return usage();
  }
  close_sink(output.input);
  close_sink(output.edited);
  return 0;
}
