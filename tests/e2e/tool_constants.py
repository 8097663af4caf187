"""What the cases take from the tool's code: each constant stands for a
constant or a name there, and the comment of a size or a limit there names
the cases that depend on it."""

import re

# The bytes a reader reads at once, a chunk: READ_CHUNK in
# src/text/byte_source.cpp. A read from a pipe waits until a whole chunk has
# come or the pipe has ended, and a regular file, also where it is mapped,
# is read a chunk at a time.
READ_CHUNK = 256 << 10
# The bytes of a waypoint held at which a regular input is read where the
# system maps it: MAP_FROM in src/text/byte_source.cpp.
MAP_FROM = 4 * READ_CHUNK
# The bytes a writer gathers before it hands them to the file: WRITE_BUFFER
# in src/text/text_writer.cpp.
WRITE_BUFFER = 256 << 10
# The name of an unfinished output, in the folder of the file it replaces:
# random_name in src/files/unfinished_file_posix.cpp and
# src/files/unfinished_file_win32.cpp.
UNFINISHED = re.compile(r"(^|/)tarnwick-[0-9a-f]{16}\.unfinished$")
# The translations a table may hold: MAX_TRANSLATIONS in
# src/translation/translation_table.h.
MAX_TRANSLATIONS = 1000
