// The operating system's side of the tool's files: what both systems share,
// the identity of files compared.
#include "files/file_system.h"

bool is_same_identity(const FileIdentity &a, const FileIdentity &b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}
